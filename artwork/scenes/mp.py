"""The manifold pressure gauge: a black dial under glass in a dark rim,
four silver screws at the corners."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instrument as ins  # noqa: E402

args = ins.scene_args()
layout = ins.Layout(args.layout)
ins.start(layout, args)
ink = ins.load_print(args.print_png)
ins.round_instrument(layout, args, ink, {"bezel_rgb": (26, 26, 27), "wear": 0.55, "height": 8.0,
                                         "dust": 450, "mottle": 0.08, "ink_relief": 0.16, "reflect": 0.05})
ins.finish(layout, args)
