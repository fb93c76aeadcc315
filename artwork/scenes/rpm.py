"""The dual tachometer: a dark grey dial with white print under glass in a
dark grey turned bezel with a handled chrome lip, four screws at the
corners."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instrument as ins  # noqa: E402

args = ins.scene_args()
layout = ins.Layout(args.layout)
ins.start(layout, args)
ink = ins.load_print(args.print_png)
ins.round_instrument(layout, args, ink, {"bezel_rgb": (52, 52, 53), "metal_lip": True, "wear": 0.45,
                                         "height": 11.0, "dust": 300, "mottle": 0.015,
                                         "ink_roughness": 0.85, "ink_relief": 0.1, "tarnish": 1.0,
                                         "grime": 0.6, "reflect": 0.04})
ins.finish(layout, args)
