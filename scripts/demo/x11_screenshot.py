"""Saves what an X display shows as a PNG: the whole screen, or one window by its id. Reads the pixels with
libxcb through ctypes and writes the PNG with zlib, so it needs no image package.

    x11_screenshot.py OUT.png [--window ID]     (the display from DISPLAY)
"""
import argparse
import ctypes
import ctypes.util
import struct
import sys
import zlib

XCB_IMAGE_FORMAT_Z_PIXMAP = 2


class GetGeometryReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("depth", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("root", ctypes.c_uint32), ("x", ctypes.c_int16),
                ("y", ctypes.c_int16), ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                ("border_width", ctypes.c_uint16)]


class Screen(ctypes.Structure):
    _fields_ = [("root", ctypes.c_uint32)]  # the first field is all we read


class ScreenIterator(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(Screen)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


class Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


def load_xcb():
    xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
    xcb.xcb_connect.restype = ctypes.c_void_p
    xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
    xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
    xcb.xcb_get_setup.restype = ctypes.c_void_p
    xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
    xcb.xcb_setup_roots_iterator.restype = ScreenIterator
    xcb.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
    xcb.xcb_get_geometry.restype = Cookie
    xcb.xcb_get_geometry.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    xcb.xcb_get_geometry_reply.restype = ctypes.POINTER(GetGeometryReply)
    xcb.xcb_get_geometry_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
    xcb.xcb_get_image.restype = Cookie
    xcb.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16,
                                  ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint32]
    xcb.xcb_get_image_reply.restype = ctypes.c_void_p
    xcb.xcb_get_image_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
    xcb.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
    xcb.xcb_get_image_data.argtypes = [ctypes.c_void_p]
    xcb.xcb_get_image_data_length.argtypes = [ctypes.c_void_p]
    return xcb


def grab(window_id=None):
    """The pixels as (width, height, rows of RGB bytes)."""
    xcb = load_xcb()
    libc = ctypes.CDLL(None)
    libc.free.argtypes = [ctypes.c_void_p]
    connection = xcb.xcb_connect(None, None)
    try:
        if xcb.xcb_connection_has_error(connection):
            raise RuntimeError("no connection to the X display")
        drawable = window_id or xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(connection)).data.contents.root
        geometry = xcb.xcb_get_geometry_reply(connection, xcb.xcb_get_geometry(connection, drawable), None)
        if not geometry:
            raise RuntimeError(f"no window {drawable:#x}")
        width, height, depth = geometry.contents.width, geometry.contents.height, geometry.contents.depth
        libc.free(geometry)
        if depth not in (24, 32):
            raise RuntimeError(f"depth {depth} is not read here (24 or 32 bits)")
        reply = xcb.xcb_get_image_reply(connection, xcb.xcb_get_image(
            connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, width, height, 0xFFFFFFFF), None)
        if not reply:
            raise RuntimeError("the X server gave no image (is the window mapped?)")
        try:
            data = ctypes.string_at(xcb.xcb_get_image_data(reply), xcb.xcb_get_image_data_length(reply))
        finally:
            libc.free(reply)
    finally:
        xcb.xcb_disconnect(connection)
    # 24 and 32 bits deep: four bytes a pixel, blue, green, red, unused (little-endian TrueColor).
    stride = len(data) // height
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--window", type=lambda text: int(text, 0), help="window id (decimal or 0x hex)")
    args = parser.parse_args()
    try:
        write_png(args.out, *grab(args.window))
    except RuntimeError as e:
        sys.exit(f"x11_screenshot: {e}")


if __name__ == "__main__":
    main()
