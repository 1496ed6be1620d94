#!/usr/bin/python3
"""OpenColorIO's own answer for a scene-referred plate, for zanread's tests.

Usage: ocio_scene_reference.py RAW OUT WIDTH HEIGHT ROW_BYTES TARGET [CONFIG]

RAW holds the decoder's memory of one frame of interleaved half-float ACES
AP0 samples, ROW_BYTES a row. Without CONFIG, TARGET is "ACEScg" and the
processor is OpenColorIO's built-in ACEScg_to_ACES2065-1 undone; with it,
the config's processor from its ACES2065-1 to TARGET. OUT receives the
result as 32-bit floats, interleaved RGB, unclamped.
"""
import sys

import numpy as np
import PyOpenColorIO as ocio


def main(argv):
    raw, out, width, height, row_bytes, target = argv[1:7]
    width, height, row_bytes = int(width), int(height), int(row_bytes)
    memory = np.fromfile(raw, dtype=np.uint8)
    rows = memory[: row_bytes * height].reshape(height, row_bytes)
    pixels = rows[:, : width * 6].copy().view(np.float16).astype(np.float32)
    pixels = np.ascontiguousarray(pixels.reshape(-1))
    if len(argv) > 7:
        processor = ocio.Config.CreateFromFile(argv[7]).getProcessor("ACES2065-1", target)
    elif target == "ACEScg":
        processor = ocio.Config.CreateRaw().getProcessor(
            ocio.BuiltinTransform("ACEScg_to_ACES2065-1", ocio.TRANSFORM_DIR_INVERSE))
    else:
        raise SystemExit("no built-in reference for " + target)
    processor.getDefaultCPUProcessor().applyRGB(pixels)
    pixels.astype(np.float32).tofile(out)


if __name__ == "__main__":
    main(sys.argv)
