#!/usr/bin/python3
"""OpenColorIO's own answer for a decoded frame, for zanread's colour tests.

Usage: ocio_reference.py RAW OUT WIDTH HEIGHT ROW_BYTES SAMPLES SOURCE [CONFIG COLORSPACE DISPLAY VIEW]

RAW holds the decoder's memory of one interleaved RGB frame (SAMPLES "u16"
codes or "half" floats, ROW_BYTES a row). SOURCE names the frame's colour
description; the processor is built here from OpenColorIO's own transforms
and the standards' primaries, not from zanread's. Without CONFIG the built-in chain
is used: ACES 1.0 SDR video, then the sRGB display. With CONFIG (a file) the
config's DISPLAY and VIEW are; COLORSPACE "-" means the frame's description
brought into the config's ACES2065-1. OUT receives the display code values
as 16-bit integers, interleaved RGB.
"""
import sys

import numpy as np
import PyOpenColorIO as ocio

# The primaries (red, green, blue) and white, CIE 1931 xy, of ITU-R BT.709
# and BT.2020.
REC709 = [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290)]
REC2020 = [(0.708, 0.292), (0.170, 0.797), (0.131, 0.046), (0.3127, 0.3290)]
# ROMM RGB (ISO 22028-2) on its D50 white.
PROPHOTO = [(0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001), (0.3457, 0.3585)]
D65 = (0.3127, 0.3290)
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367],
                     [0.0389, -0.0685, 1.0296]])


def xyz(x, y):
    return np.array([x / y, 1.0, (1.0 - x - y) / y])


def to_xyz(primaries):
    """RGB to CIE XYZ by SMPTE RP 177: white (1, 1, 1) at the white's XYZ."""
    columns = np.column_stack([xyz(*p) for p in primaries[:3]])
    scale = np.linalg.solve(columns, xyz(*primaries[3]))
    m33 = (columns * scale).reshape(-1)
    m = ocio.MatrixTransform()
    m.setMatrix([m33[0], m33[1], m33[2], 0, m33[3], m33[4], m33[5], 0,
                 m33[6], m33[7], m33[8], 0, 0, 0, 0, 1])
    return m


def matrix(m33):
    m33 = np.asarray(m33).reshape(-1)
    m = ocio.MatrixTransform()
    m.setMatrix([m33[0], m33[1], m33[2], 0, m33[3], m33[4], m33[5], 0,
                 m33[6], m33[7], m33[8], 0, 0, 0, 0, 1])
    return m


def adapt(white, to):
    """CIE XYZ of white to XYZ of to, von Kries scaling in Bradford's cone space."""
    scale = np.diag((BRADFORD @ xyz(*to)) / (BRADFORD @ xyz(*white)))
    return matrix(np.linalg.inv(BRADFORD) @ scale @ BRADFORD)


# Sources that are one of OpenColorIO's own displays: its code values go
# back to CIE XYZ D65 through that display undone.
DISPLAYS = {
    "g22-rec709": "DISPLAY - CIE-XYZ-D65_to_G2.2-REC.709",
    "g26-p3d65": "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65",
    "g26-p3dci": "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-DCI-BFD",
    "hlg-rec2020": "DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit",
}


def xyz_to_aces():
    return ocio.BuiltinTransform("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD",
                                 ocio.TRANSFORM_DIR_INVERSE)


def source_transform(name):
    group = ocio.GroupTransform()
    if name == "log3g10-rwg":
        group.appendTransform(ocio.BuiltinTransform("RED_LOG3G10-RWG_to_ACES2065-1"))
    elif name == "redlogfilm-rwg":
        group.appendTransform(ocio.BuiltinTransform("RED_REDLOGFILM-RWG_to_ACES2065-1"))
    elif name == "aces":
        pass
    elif name == "linear-rec2020":
        group.appendTransform(to_xyz(REC2020))
        group.appendTransform(xyz_to_aces())
    elif name == "bt1886-rec709":
        group.appendTransform(ocio.ExponentTransform([2.4, 2.4, 2.4, 1.0]))
        group.appendTransform(to_xyz(REC709))
        group.appendTransform(xyz_to_aces())
    elif name in DISPLAYS:
        group.appendTransform(ocio.BuiltinTransform(DISPLAYS[name], ocio.TRANSFORM_DIR_INVERSE))
        group.appendTransform(xyz_to_aces())
    elif name == "bt1886-prophoto":
        group.appendTransform(ocio.ExponentTransform([2.4, 2.4, 2.4, 1.0]))
        group.appendTransform(to_xyz(PROPHOTO))
        group.appendTransform(adapt(PROPHOTO[3], D65))
        group.appendTransform(xyz_to_aces())
    else:
        raise SystemExit("unknown source " + name)
    return group


def main(argv):
    raw, out, width, height, row_bytes, samples, source = argv[1:8]
    width, height, row_bytes = int(width), int(height), int(row_bytes)
    memory = np.fromfile(raw, dtype=np.uint8)
    kind = np.uint16 if samples == "u16" else np.float16
    rows = memory[: row_bytes * height].reshape(height, row_bytes)
    pixels = rows[:, : width * 6].copy().view(kind).astype(np.float32)
    if samples == "u16":
        pixels /= 65535.0
    pixels = np.ascontiguousarray(pixels.reshape(-1))

    if len(argv) > 8:
        config = ocio.Config.CreateFromFile(argv[8])
        colorspace, display, view = argv[9:12]
        if colorspace == "-":
            group = source_transform(source)
            group.appendTransform(ocio.DisplayViewTransform(src="ACES2065-1", display=display,
                                                            view=view))
            processor = config.getProcessor(group)
        else:
            processor = config.getProcessor(colorspace, display, view,
                                            ocio.TRANSFORM_DIR_FORWARD)
    else:
        group = source_transform(source)
        group.appendTransform(
            ocio.BuiltinTransform("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"))
        group.appendTransform(ocio.BuiltinTransform("DISPLAY - CIE-XYZ-D65_to_sRGB"))
        processor = ocio.Config.CreateRaw().getProcessor(group)
    processor.getDefaultCPUProcessor().applyRGB(pixels)
    codes = np.rint(np.clip(np.nan_to_num(pixels), 0.0, 1.0) * 65535.0).astype(np.uint16)
    codes.tofile(out)


if __name__ == "__main__":
    main(sys.argv)
