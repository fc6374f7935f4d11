"""A loopback SMTP receiver that reads as fast as the wire: the bare commands a client needs to hand over one
message (no extensions, no checks), the data read in large blocks and thrown away. Serves one connection after
the other until it is killed; prints its port, then per message the bytes of DATA on standard output.

    python3 bench/fast_smtp_receiver.py [--save FILE] [--pipelining] [--nagle]
    # FILE: the latest message, dot-stuffing undone; --pipelining: offer PIPELINING (commands are answered in
    # order however they come); --nagle: leave Nagle's algorithm on (no TCP_NODELAY), as simple servers and
    # appliances do: each reply is still a write of its own, so the second reply to a pipelined group waits
    # until the client has acknowledged the first
"""
import argparse
import socket
import sys

END = b"\r\n.\r\n"


def serve(connection, save, pipelining=False):
    connection.sendall(b"220 receiver ESMTP\r\n")
    buffer = bytearray(1 << 20)
    view = memoryview(buffer)
    pending = b""
    while True:
        while b"\r\n" not in pending:
            got = connection.recv(65536)
            if not got:
                return
            pending += got
        line, _, pending = pending.partition(b"\r\n")
        verb = line[:4].upper()
        if verb == b"EHLO" and pipelining:
            connection.sendall(b"250-receiver\r\n250 PIPELINING\r\n")
        elif verb == b"EHLO" or verb == b"HELO":
            connection.sendall(b"250 receiver\r\n")
        elif verb == b"QUIT":
            connection.sendall(b"221 bye\r\n")
            return
        elif verb == b"DATA":
            connection.sendall(b"354 go on\r\n")
            total = len(pending)
            tail = pending[-5:]
            kept = [bytes(pending)] if save else None
            pending = b""
            while not (b"\r\n" + tail).endswith(END):
                got = connection.recv_into(buffer)
                if got == 0:
                    return
                total += got
                tail = (tail + bytes(view[max(0, got - 5):got]))[-5:]
                if kept is not None:
                    kept.append(bytes(view[:got]))
            if kept is not None:
                data = b"".join(kept)[: -len(END) + 2]
                with open(save, "wb") as f:
                    f.write(data.replace(b"\r\n..", b"\r\n."))
            print(total, flush=True)
            connection.sendall(b"250 taken\r\n")
        else:
            connection.sendall(b"250 ok\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--save")
    parser.add_argument("--pipelining", action="store_true")
    parser.add_argument("--nagle", action="store_true")
    args = parser.parse_args()
    listener = socket.create_server(("127.0.0.1", args.port))
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        with connection:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
            # Each reply goes out at once: with Nagle, the second of two replies to a pipelined group waits for
            # the client's ACK of the first (40 ms where the client delays it), where many servers send the
            # group's replies together.
            if not args.nagle:
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                serve(connection, args.save, args.pipelining)
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
