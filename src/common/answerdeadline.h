#pragma once

class QNetworkReply;

// The transfer time-out ends a request only when no byte comes for that long, so a service that
// sends a byte now and then would keep a request (and the button or panel waiting for it) open
// for ever. This ends the whole exchange, as a failure, once it has taken four transfer time-outs.
// A reply that finishes first is left alone.
void limitAnswerTime(QNetworkReply *reply);
