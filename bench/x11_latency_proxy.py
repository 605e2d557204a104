#!/usr/bin/env python3
"""Forwards X connections from a fake display to a real one, holding back
everything the server sends by a fixed delay. A client's run then takes
(round trips x delay) longer, which counts its round trips from outside.

usage: x11_latency_proxy.py REAL-DISPLAY-NUMBER DELAY-MS

Like Xvfb -displayfd, it takes the first free display number itself (claimed
through the lock file X servers use, so no server takes it meanwhile) and
writes it on standard output once it listens.
"""
import asyncio
import atexit
import os
import signal
import sys

FIRST_NUMBER = 100


async def forward(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if not data:
                writer.close()
                return
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(send())
    while True:
        data = await reader.read(65536)
        await queue.put((loop.time() + delay, data))
        if not data:
            break
    await sender


def claim_display():
    """The first display number with no lock file and no socket, now locked."""
    for number in range(FIRST_NUMBER, 2000):
        lock = f"/tmp/.X{number}-lock"
        try:
            descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(descriptor, f"{os.getpid():10d}\n".encode())
        os.close(descriptor)
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):  # a server that left its lock behind
            os.unlink(lock)
            continue
        return number, lock
    sys.exit("x11_latency_proxy: no free display number")


async def main():
    real, delay = sys.argv[1], float(sys.argv[2]) / 1000.0
    number, lock = claim_display()
    path = f"/tmp/.X11-unix/X{number}"
    atexit.register(lambda: [os.unlink(p) for p in (path, lock) if os.path.exists(p)])

    async def open_real():
        # As Xlib and XCB do: the abstract socket first (it outlives a
        # cleaned /tmp/.X11-unix), then the file.
        try:
            return await asyncio.open_unix_connection(f"\0/tmp/.X11-unix/X{real}")
        except OSError:
            return await asyncio.open_unix_connection(f"/tmp/.X11-unix/X{real}")

    async def connect(client_reader, client_writer):
        server_reader, server_writer = await open_real()
        await asyncio.gather(forward(client_reader, server_writer, 0.0),
                             forward(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_unix_server(connect, path=path)
    print(number, flush=True)
    async with server:
        await server.serve_forever()


# Ended like any server, with SIGTERM: leave no lock or socket behind.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
try:
    asyncio.run(main())
except KeyboardInterrupt:
    pass
