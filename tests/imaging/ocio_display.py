#!/usr/bin/python3
"""OpenColorIO's own display encoding of CIE XYZ values, for the imaging checks.

Usage: ocio_display.py BUILTIN IN OUT

IN holds CIE XYZ (D65, Y = 1 diffuse white) triplets as little-endian
float32; OUT receives the built-in transform BUILTIN's code values (one of
OpenColorIO's "DISPLAY - CIE-XYZ-D65_to_..." transforms) in the same form,
clamped to [0, 1] as an integer output is.
"""
import sys

import numpy as np
import PyOpenColorIO as ocio


def main(argv):
    builtin, source, target = argv[1:4]
    if builtin not in [name for name, _ in ocio.BuiltinTransformRegistry().getBuiltins()]:
        raise SystemExit("OpenColorIO has no built-in " + builtin)
    values = np.fromfile(source, dtype="<f4").astype(np.float32)
    processor = ocio.Config.CreateRaw().getProcessor(ocio.BuiltinTransform(builtin))
    processor.getDefaultCPUProcessor().applyRGB(values)
    np.clip(np.nan_to_num(values), 0.0, 1.0).astype("<f4").tofile(target)


if __name__ == "__main__":
    main(sys.argv)
