"""The engine cluster: a panel of wrinkle-finish dark grey paint, set a
little turned in the picture, with six edgewise windows sunk into it (a
bevelled edge, a wall down to the scale card, a glass pane part way down),
the nameplate band and the auxiliary tank placard held by two screws."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instrument as ins  # noqa: E402

args = ins.scene_args()
layout = ins.Layout(args.layout)
ins.start(layout, args)
ink = ins.load_print(args.print_png)
panel = layout.get("dial")

panel_paint = ins.printed_material("panel", layout, ink, panel["paint"], roughness=0.62, mottle=0.07, bump=0.25,
                                   scuffs=1.0)
outline = [layout.xy(x, y)[:2] for x, y in panel["points"]]
if sum((b[0] - a[0]) * (b[1] + a[1]) for a, b in zip(outline, outline[1:] + outline[:1])) > 0:
    outline.reverse()  # anticlockwise in the scene

holes = []
for i, w in enumerate(layout.get("windows")):
    # Each window cut and finished by hand: its own depth, corner and
    # bevel, and its card painted from its own mix of the ground colour.
    own = ins.rng(layout, "window %d" % i)
    bevel = own.uniform(2.8, 3.3)
    x0, y0, _ = layout.xy(w["left"], w["bottom"])
    x1, y1, _ = layout.xy(w["right"], w["top"])
    path = ins.rounded_rect_path(x0, y0, x1, y1, w["corner_r"] + own.uniform(-1.2, 1.2), 16)
    depth = w.get("depth", 6.0) * own.uniform(0.85, 1.2)
    holes.append(ins._inset(path, -bevel))
    tint = own.uniform(-1, 3)
    ground = [round(w["ground"][0] + tint), round(w["ground"][1] + tint + own.uniform(-2, 2)),
              round(w["ground"][2] + tint + own.uniform(0.5, 3))]
    card = ins.printed_material("window card %d" % i, layout, ink, ground, roughness=own.uniform(0.6, 0.8),
                                mottle=own.uniform(0.03, 0.07))
    ins.flat_polygon("window card %d" % i, ins._inset(path, -1.0), [], -depth, card)
    # Wall and bevel, from the card up to the panel's face.
    k = bevel / 3.0
    prof = [(-0.5, -depth, 0), (0.0, -depth + 0.3, 0), (0.0, -1.4 * k, 0), (0.25 * k, -0.9 * k, 0),
            (0.9 * k, -0.45 * k, 0), (1.8 * k, -0.15 * k, 0), (bevel, 0.0, 0)]
    ins.sweep("window wall %d" % i, path, prof, [panel_paint], auto_smooth=35)
    glass = ins.glass_material("window glass %d" % i, reflect=own.uniform(0.035, 0.05), grime=own.uniform(0.6, 1.4))
    glass_z = -own.uniform(0.35, 0.55) * depth
    ins.flat_polygon("window glass %d" % i, ins._inset(path, -0.2), [], glass_z, glass)
    ins.dust(layout, "window dust %d" % i, ins.ClearOfPrint(ins.RectRegion(x0, y0, x1, y1, 2.0), layout, ink),
             glass_z + 0.02, own.randint(40, 110), ins.rng(layout, "window dust %d" % i), clusters=2)

ins.flat_polygon("panel", outline, holes, 0.0, panel_paint)
# The panel's edge rolls off, so its border fades into the surround.
ins.sweep("panel edge", outline, [(0.0, 0.0, 0), (0.6, -0.4, 0), (1.0, -3.0, 0)], [panel_paint], auto_smooth=80)



def inside_x(points, y):
    """The panel's left and right edges (face x) along face row y."""
    xs = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay <= y < by) or (by <= y < ay):
            xs.append(ax + (y - ay) * (bx - ax) / (by - ay))
    return min(xs), max(xs)


sm = ins.screw_material()
for i, p in enumerate(layout.get("plates", [])):
    # A plate as wide as the panel keeps a pixel inside its turned edges.
    p = dict(p)
    for y in (p["top"], p["bottom"] - 0.01):
        lo, hi = inside_x(panel["points"], y)
        p["left"], p["right"] = max(p["left"], lo + 1.5), min(p["right"], hi - 1.5)
    mat = ins.printed_material("placard %d" % i, layout, ink, p["paint"], roughness=p.get("roughness", 0.45),
                               mottle=0.03, metallic=p.get("metallic", 0.0))
    ins.raised_plate(layout, "placard %d" % i, p, 0.9 if p["name"] == "placard" else 0.5, mat, p["corner_r"])
for i, s in enumerate(layout.get("screws", [])):
    ins.screw(layout, "screw%d" % i, s["cx"], s["cy"], s["head_r"], s["slot_deg"], 0.8, sm)

# The cluster sits low on the panel, where the daylight reaches it through
# the canopy's perspex and past the soft shadow of its frame's bow.
ins.lamp_shade(layout, "canopy shade", bow=((-40.0, 300.0), (330.0, -20.0), 60.0, 0.55))
ins.dust(layout, "panel dust", ins.ClearOfPrint(ins.PolygonRegion(outline, 3.0), layout, ink), 1.0, 700,
         ins.rng(layout, "panel dust"), clusters=10)
ins.finish(layout, args)
