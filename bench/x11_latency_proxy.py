#!/usr/bin/env python3
"""Forwards X connections from a fake display to a real one, holding back
everything the server sends by a fixed delay. A client's run then takes
(round trips x delay) longer, which counts its round trips from outside.

usage: x11_latency_proxy.py FAKE-DISPLAY-NUMBER REAL-DISPLAY-NUMBER DELAY-MS
"""
import asyncio
import os
import sys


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


async def main():
    fake, real, delay = sys.argv[1], sys.argv[2], float(sys.argv[3]) / 1000.0
    path = f"/tmp/.X11-unix/X{fake}"
    if os.path.exists(path):
        os.unlink(path)

    async def connect(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_unix_connection(f"/tmp/.X11-unix/X{real}")
        await asyncio.gather(forward(client_reader, server_writer, 0.0),
                             forward(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_unix_server(connect, path=path)
    async with server:
        await server.serve_forever()


asyncio.run(main())
