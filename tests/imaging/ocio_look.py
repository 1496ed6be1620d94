#!/usr/bin/python3
"""OpenColorIO's own processing of a creative look, for the imaging checks.

Usage: ocio_look.py lut FILE.cube IN OUT
       ocio_look.py cdl "S S S O O O P P P SAT" IN OUT
       ocio_look.py cdl-file FILE.cdl:ID IN OUT

IN holds RGB triplets as little-endian float32; OUT receives them through a
FileTransform of the .cube with tetrahedral interpolation, through an ASC
CDLTransform (style ASC: clamped), or through a FileTransform of the
correction ID of an ASC CDL file as OpenColorIO reads it, applied in the
ASC style (it reads files without the clamps), in the same form.
"""
import sys

import numpy as np
import PyOpenColorIO as ocio


def main(argv):
    kind, what, source, target = argv[1:5]
    if kind == "lut":
        transform = ocio.FileTransform(
            src=what,
            interpolation=ocio.INTERP_TETRAHEDRAL,
            direction=ocio.TRANSFORM_DIR_FORWARD,
        )
    elif kind == "cdl":
        n = [float(v) for v in what.split()]
        transform = ocio.CDLTransform()
        transform.setSlope(n[0:3])
        transform.setOffset(n[3:6])
        transform.setPower(n[6:9])
        transform.setSat(n[9])
        transform.setStyle(ocio.CDL_ASC)
    elif kind == "cdl-file":
        path, correction = what.rsplit(":", 1)
        read = ocio.FileTransform(src=path, cccId=correction, direction=ocio.TRANSFORM_DIR_FORWARD)
        group = ocio.Config.CreateRaw().getProcessor(read).createGroupTransform()
        found = [t for t in group if isinstance(t, ocio.CDLTransform)]
        if len(found) != 1:
            raise SystemExit("no one CDL in " + path)
        transform = found[0]
        transform.setStyle(ocio.CDL_ASC)
    else:
        raise SystemExit("unknown kind " + kind)
    values = np.fromfile(source, dtype="<f4").astype(np.float32)
    processor = ocio.Config.CreateRaw().getProcessor(transform)
    processor.getDefaultCPUProcessor().applyRGB(values)
    values.astype("<f4").tofile(target)


if __name__ == "__main__":
    main(sys.argv)
