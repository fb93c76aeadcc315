"""The airspeed indicator: a dark grey-green dial under glass in a black
bezel with a lighter worn edge, four screws, and below it the inclinometer,
a curved glass tube over its white and grey card with two dark reference
wires.  The "e1" face is derived from this render, without the tube."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instrument as ins  # noqa: E402

args = ins.scene_args()
layout = ins.Layout(args.layout)
ins.start(layout, args)
ink = ins.load_print(args.print_png)
ins.round_instrument(layout, args, ink, {"bezel_rgb": (30, 31, 30), "metal_edge": True, "wear": 0.65,
                                         "height": 13.0, "dust": 480, "ink_relief": 0.16, "reflect": 0.045,
                                         "tarnish": 0.6})
ins.inclinometer(layout, layout.get("tube"))
ins.finish(layout, args)
