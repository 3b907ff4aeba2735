// A plug-in that only names formats, for the tests of the format registry: built several times,
// each REGISTRY_PLUGIN value reporting another table. Its decoder refuses every file.

#include "plugininterface.h"

namespace {

#if REGISTRY_PLUGIN == 1
const ruvoPluginFormat formats[] = {{"Made-up Pair", "*.ab;*.cd"}};
#elif REGISTRY_PLUGIN == 2
const ruvoPluginFormat formats[] = {{"Made-up Trailing", "*.tr;"}};
#elif REGISTRY_PLUGIN == 3
const ruvoPluginFormat formats[] = {{"Made-up Twin", "*.one"}};
#elif REGISTRY_PLUGIN == 4
const ruvoPluginFormat formats[] = {{"Made-up Twin", "*.two"}};
#elif REGISTRY_PLUGIN == 5
const ruvoPluginFormat formats[] = {{"OGG Vorbis", "*.ogg;*.oga"}};
#elif REGISTRY_PLUGIN == 6
const ruvoPluginFormat formats[] = {{"Made-up Left", "*.L;x.l"}, {"Made-up Right", "*.r;;*.rr"}};
#endif

void *refuse(const char *)
{
    return nullptr;
}

int describe(void *, ruvoStreamInfo *)
{
    return -1;
}

long readNothing(void *, int16_t *, long)
{
    return -1;
}

int seekNowhere(void *, uint64_t)
{
    return -1;
}

void closeNothing(void *)
{}

const ruvoDecoderTable decoder = {refuse, describe, readNothing, seekNowhere, closeNothing};
#if REGISTRY_PLUGIN == 0
const ruvoPlugin plugin = {RUVO_PLUGIN_VERSION, 0, nullptr, &decoder};
#else
const ruvoPlugin plugin = {RUVO_PLUGIN_VERSION, sizeof(formats) / sizeof(formats[0]), formats, &decoder};
#endif

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void)
{
    return &plugin;
}
