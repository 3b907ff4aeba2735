#!/usr/bin/env python3
"""A web service that accepts every connection, reads the request and never answers.

Usage: silentservice.py <port file> <log file>. It listens on a free port of 127.0.0.1, writes
the port number to the port file, and appends one line per request received ("METHOD target")
to the log file. It runs until it is stopped."""

import socket
import sys
import threading


def serve(connection, log_path):
    data = b""
    with connection:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return
            data += chunk
            while b"\r\n\r\n" in data:
                head, data = data.split(b"\r\n\r\n", 1)
                request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
                with open(log_path, "a") as log:
                    log.write(request_line + "\n")


def main():
    port_path, log_path = sys.argv[1], sys.argv[2]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(port_path + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    import os
    os.replace(port_path + ".tmp", port_path)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, log_path), daemon=True).start()


main()
