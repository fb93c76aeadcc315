"""The blank cover plate: a round plate of dull green-grey paint with a
raised rim just inside its edge, a thin ring inside that, and the maker's
emblem standing in relief across the middle, in the plate's own paint."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instrument as ins  # noqa: E402

args = ins.scene_args()
layout = ins.Layout(args.layout)
ins.start(layout, args)
ink = ins.load_print(args.print_png)
plate = layout.get("plate")
dial = layout.get("dial")
cx, cy, _ = layout.xy(dial["cx"], dial["cy"])
# The paint a shade lighter than the colour the plate shows: what the cockpit's
# light and the camera make of it is the stated colour.
shown = [min(255, round(c * 1.075)) for c in dial["paint"]]
# Handled paint: uneven in tone, scuffed in patches, rubbed paler on the
# rim and the emblem's edges.
paint = ins.printed_material("plate", layout, ink, shown, roughness=0.5, mottle=0.12, bump=0.3, scuffs=1.5,
                             edge_wear=1.0)

# The plate's profile from the middle outward: flat, the thin ring, flat,
# the raised rim, then the edge rolling down to the panel.
ring_r, ring_h, ring_w = plate["ring_r"], plate["ring_height"], plate["ring_half_width"]
rim_r, rim_h, rim_w = plate["rim_r"], plate["rim_height"], plate["rim_half_width"]
edge = dial["r"]
inner = ring_r - ring_w - 2.0
ins.disc("plate middle", cx, cy, inner + 0.5, 0.0, paint, 360)
prof = [(0.0, 0.0, 0)]
import math  # noqa: E402
for i in range(13):
    t = i / 12.0
    r = ring_r - ring_w + 2 * ring_w * t
    prof.append((r - inner, ring_h * math.sin(math.pi * t) ** 1.2, 0))
for i in range(17):
    t = i / 16.0
    r = rim_r - rim_w + 2 * rim_w * t
    prof.append((r - inner, rim_h * math.sin(math.pi * t) ** 0.9, 0))
for i in range(1, 9):
    a = math.pi / 2 * i / 8
    prof.append((rim_r + rim_w + (edge - rim_r - rim_w) * math.sin(a) - inner, -1.6 * (1 - math.cos(a)) - 0.0, 0))
prof.append((edge - inner, -4.0, 0))
ins.sweep("plate", ins.circle_path(cx, cy, inner, 360), prof, [paint], auto_smooth=80)

emblem = layout.get("emblem")
ins.relief(layout, "emblem word", emblem["word"], emblem["word_height"], paint, bevel=0.9, inset=0.7)
for i, line in enumerate(emblem["lines"]):
    ins.relief(layout, "emblem line %d" % i, [line], emblem["line_height"], paint, bevel=0.8, inset=0.5)

ins.dust(layout, "dust", ins.ClearOfPrint(ins.CircleRegion(cx, cy, edge - 2), layout, ink), 0.05, 260, ins.rng(layout, "dust"))
ins.finish(layout, args)
