"""A lean asyncio WebSocket client for load and bad-input tests: raw bytes, one request per
connection, as pages use the service."""
import asyncio
import os
import struct

from service_process import opening_request

HANDSHAKE_ANSWER_END = b"\r\n\r\n"


def request(method, *params):
    text = f"<ocxMethod>{method}</ocxMethod><paraNum>{len(params)}</paraNum>"
    for i, p in enumerate(params, 1):
        text += f"<para{i}>{p}</para{i}>"
    return text


def client_frame(payload, opcode=0x1, fin=True, masked=True, declared=None):
    """A client frame; `declared` overrides the length written in the header."""
    n = len(payload) if declared is None else declared
    head = bytes([(0x80 if fin else 0) | opcode])
    mask_bit = 0x80 if masked else 0
    if n < 126:
        head += bytes([mask_bit | n])
    elif n <= 0xFFFF:
        head += bytes([mask_bit | 126]) + struct.pack(">H", n)
    else:
        head += bytes([mask_bit | 127]) + struct.pack(">Q", n)
    if not masked:
        return head + payload
    key = os.urandom(4)
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


async def read_frame(reader):
    """(opcode, payload) of one server frame, or None at end of stream."""
    try:
        b0, b1 = await reader.readexactly(2)
        n = b1 & 0x7F
        if n == 126:
            (n,) = struct.unpack(">H", await reader.readexactly(2))
        elif n == 127:
            (n,) = struct.unpack(">Q", await reader.readexactly(8))
        return b0 & 0x0F, await reader.readexactly(n)
    except (asyncio.IncompleteReadError, ConnectionError):
        return None


async def exchange(port, frame_bytes, timeout=30):
    """Opens a WebSocket, sends raw bytes after the handshake, and returns the answer text, or
    None when the service closed without answering. Closes properly either way."""
    reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), timeout)
    try:
        writer.write(opening_request(port))
        await writer.drain()
        head = await asyncio.wait_for(reader.readuntil(HANDSHAKE_ANSWER_END), timeout)
        if not head.startswith(b"HTTP/1.1 101 "):
            raise AssertionError(f"handshake refused: {head!r}")
        writer.write(frame_bytes)
        await writer.drain()
        frame = await asyncio.wait_for(read_frame(reader), timeout)
        if frame is None:
            return None
        opcode, payload = frame
        if opcode == 0x8:
            return None
        writer.write(client_frame(struct.pack(">H", 1000), opcode=0x8))
        await writer.drain()
        await asyncio.wait_for(read_frame(reader), timeout)  # the close frame, or end of stream
        return payload.decode("utf-8")
    finally:
        writer.close()
        try:
            await writer.wait_closed()
        except ConnectionError:
            pass


async def ask(port, text, timeout=30):
    return await exchange(port, client_frame(text.encode("utf-8")), timeout)


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")
