"""The library of parts the instrument scenes are built from.

Every face bitmap is a photograph-like render of the instrument modelled in
Blender: the dial (or panel) is a surface carrying the print layer that
`pelkad-artwork print` draws from the geometry, the bezel a turned profile,
the cover glass a flat pane parallel to the dial, the screws real slotted
heads.  One scene script per face (rpm.py, mp.py, as.py, blank.py, op.py)
builds its instrument with the parts here, run headless:

    blender -b --factory-startup --python-exit-code 1 --python SCENE.py -- \
        LAYOUT.json PRINT.png OUT.bmp [--samples N] [--threads N]

Scene units are face pixels: face pixel (c, r) covers x in [c, c+1] and
y in [H-r-1, H-r] of the scene, z points at the camera.  The camera is
orthographic, straight down, framing exactly the face's pixel grid, so what
the print layer puts at a pixel stays at that pixel; the glass is flat and
parallel to the dial, and camera rays meet it square, so it shifts nothing.

The render (linear, premultiplied, transparent film) becomes the stored
bitmap by the storage rule of the module's bitmaps (storage.py).

`render.py` beside this file is the driver of `make artwork`; it reads
these parts' render settings, and nothing here reads it.
"""

import argparse
import json
import math
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from storage import KEY_ALPHA, encode_bmp, keyed_rows, srgb8_to_linear  # noqa: E402

SEED = 0x5EED  # the render seed, the same for every face (`--seed` for another)
DEFAULT_SAMPLES = 320
PAINT_PEEL = 0.04  # the orange peel's bump strength on every printed surface


class Layout:
    """The print layer's layout description, in face pixels (y down)."""

    def __init__(self, path):
        try:
            with open(path) as f:
                self.doc = json.load(f)
        except (OSError, ValueError) as e:
            raise SystemExit("%s: cannot read the layout: %s" % (path, getattr(e, "strerror", None) or e))
        self.name = self.doc["face"]
        self.width = int(self.doc["width"])
        self.height = int(self.doc["height"])

    def get(self, key, default=None):
        return self.doc.get(key, default)

    def xy(self, x, y, z=0.0):
        """Face pixel coordinates (y down) to scene coordinates."""
        return (x, self.height - y, z)


def scene_args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    p = argparse.ArgumentParser(prog="scene")
    p.add_argument("layout")
    p.add_argument("print_png")
    p.add_argument("out")
    p.add_argument("--samples", type=int, default=DEFAULT_SAMPLES)
    p.add_argument("--threads", type=int, default=0)
    p.add_argument("--seed", type=int, default=SEED)
    p.add_argument("--keep", help="also save the raw render (EXR) here")
    return p.parse_args(argv)


def rng(layout, salt):
    """Seeded randomness, fixed per face and purpose."""
    return random.Random("%s/%s" % (layout.name, salt))


def start(layout, args):
    """An empty scene: Cycles settings, the camera over the face's pixel
    grid, the cockpit every instrument stands in."""
    import bpy
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    r = scene.render
    r.engine = "CYCLES"
    r.resolution_x, r.resolution_y, r.resolution_percentage = layout.width, layout.height, 100
    r.pixel_aspect_x = r.pixel_aspect_y = 1.0
    r.film_transparent = True
    r.dither_intensity = 0.0
    if args.threads:
        r.threads_mode = "FIXED"
        r.threads = args.threads
    c = scene.cycles
    c.device = "CPU"
    c.samples = args.samples
    c.seed = args.seed
    c.use_animated_seed = False
    c.use_adaptive_sampling = False
    c.use_denoising = False
    c.pixel_filter_type = "BLACKMAN_HARRIS"
    c.filter_width = 1.0
    c.max_bounces = 8
    c.diffuse_bounces = 2
    c.glossy_bounces = 3
    c.transmission_bounces = 4
    c.transparent_max_bounces = 16
    c.caustics_reflective = False
    c.caustics_refractive = False
    c.sample_clamp_indirect = 4.0
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0

    cam_data = bpy.data.cameras.new("camera")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = max(layout.width, layout.height)
    cam_data.sensor_fit = "AUTO"
    cam_data.clip_start = 1.0
    cam_data.clip_end = 4000.0
    cam = bpy.data.objects.new("camera", cam_data)
    cam.location = (layout.width / 2.0, layout.height / 2.0, 1500.0)
    scene.collection.objects.link(cam)
    scene.camera = cam
    cockpit(layout)
    return scene


def _reflection_only(o):
    """Seen in reflections only: no camera, no light cast, no shadow."""
    for attr in ("visible_camera", "visible_diffuse", "visible_shadow", "visible_transmission",
                 "visible_volume_scatter"):
        setattr(o, attr, False)


def cockpit(layout):
    """The cabin every instrument is photographed in, the same for every
    face: daylight through the canopy above and to the upper left, a dim
    fill from the cabin, and what the glass and the metal reflect: the sky
    through the canopy, brightest toward the upper left, crossed by the
    canopy's dark frame, and the dark cabin roof to the lower right.

    It is laid out in the same units whatever the face, about the face's
    middle, so a frame bar crosses every glass at the same angle and width;
    a face sees the part of it that lies over it."""
    import bpy
    from mathutils import Vector
    scene = bpy.context.scene
    world = bpy.data.worlds.new("cockpit")
    scene.world = world
    world.use_nodes = True
    nt = world.node_tree
    nt.nodes.clear()
    coord = nt.nodes.new("ShaderNodeTexCoord")
    sep = nt.nodes.new("ShaderNodeSeparateXYZ")
    nt.links.new(coord.outputs["Generated"], sep.inputs[0])
    # By height, what the curved metal sees: the dark cabin floor and
    # walls, the canopy's sill, the sky through the canopy, and straight
    # overhead the dark roof.
    ramp = nt.nodes.new("ShaderNodeValToRGB")
    stops = [(0.0, (0.006, 0.005, 0.004)), (0.42, (0.03, 0.026, 0.022)), (0.5, (0.06, 0.055, 0.05)),
             (0.62, (0.36, 0.4, 0.47)), (0.82, (0.2, 0.23, 0.27)), (0.95, (0.012, 0.012, 0.012))]
    els = ramp.color_ramp.elements
    els[0].position, els[0].color = stops[0][0], stops[0][1] + (1,)
    els[1].position, els[1].color = stops[-1][0], stops[-1][1] + (1,)
    for pos, col in stops[1:-1]:
        els.new(pos).color = col + (1,)
    nt.links.new(sep.outputs["Z"], ramp.inputs[0])
    bg = nt.nodes.new("ShaderNodeBackground")
    nt.links.new(ramp.outputs[0], bg.inputs["Color"])
    bg.inputs["Strength"].default_value = 1.0
    out = nt.nodes.new("ShaderNodeOutputWorld")
    nt.links.new(bg.outputs[0], out.inputs[0])

    def sun(name, direction, strength, angle_deg, colour=(1, 1, 1)):
        d = bpy.data.lights.new(name, "SUN")
        d.energy = strength
        d.angle = math.radians(angle_deg)
        d.color = colour
        o = bpy.data.objects.new(name, d)
        o.rotation_mode = "QUATERNION"
        o.rotation_quaternion = Vector(direction).normalized().to_track_quat("-Z", "Y")
        scene.collection.objects.link(o)
        return o

    def lamp(name, direction, irradiance, distance, size, colour=(1, 1, 1)):
        """Daylight through the canopy, `distance` from the face's middle,
        lighting it with `irradiance` there and falling off across it; its
        soft shadows come from its `size`."""
        d = bpy.data.lights.new(name, "AREA")
        d.shape = "DISK"
        d.size = size
        d.energy = irradiance * math.pi * distance * distance
        d.color = colour
        o = bpy.data.objects.new(name, d)
        v = Vector(direction).normalized()
        o.location = Vector((layout.width / 2.0, layout.height / 2.0, 0.0)) - v * distance
        o.rotation_mode = "QUATERNION"
        o.rotation_quaternion = v.to_track_quat("-Z", "Y")
        scene.collection.objects.link(o)
        return o

    # Light travels toward +x, -y (down and right in the picture) and down,
    # near enough that the upper left gets a little more of it.
    lamp("daylight", DAYLIGHT, 2.9, 900.0, 190.0, (1.0, 0.985, 0.96))
    sun("cabin", (-0.7, 0.25, -1.0), 0.35, 25.0, (0.9, 0.95, 1.0))

    # What the glass mirrors straight above each point of the face: the sky
    # panel, brightest beyond the upper left and falling off across it.
    mx, my = layout.width / 2.0, layout.height / 2.0
    span = 2400.0
    sky = bpy.data.meshes.new("canopy sky")
    sky.from_pydata([(mx - span, my - span, 700), (mx + span, my - span, 700), (mx + span, my + span, 700),
                     (mx - span, my + span, 700)], [], [(0, 1, 2, 3)])
    o = bpy.data.objects.new("canopy sky", sky)
    scene.collection.objects.link(o)
    _reflection_only(o)
    m, mt, mo = _nodes("canopy sky")
    tc = mt.nodes.new("ShaderNodeTexCoord")
    sp = mt.nodes.new("ShaderNodeSeparateXYZ")
    mt.links.new(tc.outputs["Object"], sp.inputs[0])
    # Distance down and to the right of a point beyond the upper left.
    d = _math(mt, "ADD", _math(mt, "SUBTRACT", sp.outputs["X"], mx - 240.0),
              _math(mt, "SUBTRACT", my + 240.0, sp.outputs["Y"]))
    d = _math(mt, "MAXIMUM", d, 0.0)
    strength = _math(mt, "MULTIPLY_ADD", _math(mt, "DIVIDE", 1.0, _math(mt, "MULTIPLY_ADD", d, 0.002, 1.0)),
                     0.75, 0.07)
    em = mt.nodes.new("ShaderNodeEmission")
    em.inputs["Color"].default_value = (0.8, 0.88, 1.0, 1)
    mt.links.new(strength, em.inputs["Strength"])
    mt.links.new(em.outputs[0], mo.inputs[0])
    sky.materials.append(m)

    def bar(name, p0, p1, width, z, rgb):
        """A dark strip from p0 to p1 (scene x, y) at height z."""
        dx, dy = p1[0] - p0[0], p1[1] - p0[1]
        l = math.hypot(dx, dy)
        nx, ny = -dy / l * width / 2, dx / l * width / 2
        me = bpy.data.meshes.new(name)
        me.from_pydata([(p0[0] - nx, p0[1] - ny, z), (p1[0] - nx, p1[1] - ny, z), (p1[0] + nx, p1[1] + ny, z),
                        (p0[0] + nx, p0[1] + ny, z)], [], [(0, 1, 2, 3)])
        ob = bpy.data.objects.new(name, me)
        scene.collection.objects.link(ob)
        _reflection_only(ob)
        me.materials.append(flat_material(name, rgb, emission=1.0))
        return ob

    # The canopy's frame in front of the sky: a broad bow running down from
    # the upper left, a thin strut across it, and the roof lining beyond
    # the lower right.
    bar("canopy bow", (mx - 430, my - 700), (mx + 570, my + 1100), 40.0, 690, (14, 13, 12))
    bar("canopy strut", (mx - 1200, my + 10), (mx + 1200, my + 130), 10.0, 689, (20, 19, 18))
    bar("cabin roof", (mx + 700, my - 1600), (mx + 2200, my + 100), 1500.0, 688, (10, 9, 8))
    # The door frame's edge and a grab handle on it, the hard dark edges a
    # pilot sees mirrored in any glass before the instrument behind it.
    bar("door frame", (mx - 900, my - 260), (mx + 300, my - 520), 90.0, 687, (8, 8, 7))
    bar("grab handle", (mx - 700, my + 150), (mx - 20, my + 330), 7.0, 686, (24, 22, 20))



# Where the daylight lamp stands, as the direction its light travels.
DAYLIGHT = (0.55, -0.62, -0.75)


def lamp_shade(layout, salt, height=140.0, bow=None, depth=0.4):
    """The daylight as a panel low in the cockpit gets it: through the
    canopy's crazed and smeared perspex, past the soft shadow of its frame,
    so that it falls off in patches rather than evenly. A sheet `height`
    above the face that only casts shadows (the camera and the glass never
    see it), passing between 1 - `depth` and all of the light by a seeded
    mottle, and less under `bow`, the frame's shadow: ((x0, y0), (x1, y1),
    width, passing) in face pixels. The lamp's size blurs all of it by some
    50 pixels at the face. Its pattern is laid out over the face points
    whose light crosses it, so it reads in face pixels."""
    import bpy
    r = rng(layout, salt)
    v = DAYLIGHT
    # The offset from a face point to where its ray toward the lamp crosses
    # the sheet.
    ox, oy = -v[0] / -v[2] * height, -v[1] / -v[2] * height
    margin = 300.0
    w, h = layout.width, layout.height
    me = bpy.data.meshes.new(salt)
    me.from_pydata([(-margin, -margin, 0), (w + margin, -margin, 0), (w + margin, h + margin, 0),
                    (-margin, h + margin, 0)], [], [(0, 1, 2, 3)])
    o = bpy.data.objects.new(salt, me)
    o.location = (ox, oy, height)
    bpy.context.scene.collection.objects.link(o)
    for attr in ("visible_camera", "visible_diffuse", "visible_glossy", "visible_transmission",
                 "visible_volume_scatter"):
        setattr(o, attr, False)
    m, nt, out = _nodes(salt)
    coords = _object_coords(nt)
    # Two scales of smear and crazing, the larger the stronger.
    big = _noise(nt, 1.0 / 320.0, detail=1.5, roughness=0.5, coords=coords, w=r.uniform(0, 100))
    small = _noise(nt, 1.0 / 110.0, detail=2.0, roughness=0.5, coords=coords, w=r.uniform(0, 100))
    mottle = _math(nt, "MULTIPLY_ADD", big.outputs["Fac"], 0.8, _math(nt, "MULTIPLY", small.outputs["Fac"], 0.2))
    # Noise sits about 0.5, most of it within 0.35..0.65: from 0.4 to 0.6
    # spread over the whole of `depth`, so that there are patches of full
    # light and patches of the least.
    dim = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", mottle, 0.4), 0.2, clamp=True)
    passing = _math(nt, "SUBTRACT", 1.0, _math(nt, "MULTIPLY", dim, depth))
    if bow is not None:
        (x0, y0), (x1, y1), width, bow_pass = bow
        # Scene y runs up: the frame's line in scene coordinates, and each
        # point's distance from it.
        ax, ay, _ = layout.xy(x0, y0)
        bx, by, _ = layout.xy(x1, y1)
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length, (bx - ax) / length
        sep = nt.nodes.new("ShaderNodeSeparateXYZ")
        nt.links.new(coords, sep.inputs[0])
        dist = _math(nt, "ADD", _math(nt, "MULTIPLY", sep.outputs["X"], nx),
                     _math(nt, "MULTIPLY", sep.outputs["Y"], ny))
        dist = _math(nt, "ABSOLUTE", _math(nt, "SUBTRACT", dist, ax * nx + ay * ny))
        inside = _math(nt, "LESS_THAN", dist, width / 2.0)
        passing = _math(nt, "MULTIPLY", passing,
                        _math(nt, "SUBTRACT", 1.0, _math(nt, "MULTIPLY", inside, 1.0 - bow_pass)))
    tr = nt.nodes.new("ShaderNodeBsdfTransparent")
    comb = nt.nodes.new("ShaderNodeCombineRGB")
    for c in ("R", "G", "B"):
        nt.links.new(passing, comb.inputs[c])
    nt.links.new(comb.outputs[0], tr.inputs["Color"])
    nt.links.new(tr.outputs[0], out.inputs[0])
    me.materials.append(m)
    return o

# ----- materials -----

def _nodes(name):
    import bpy
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    nt.nodes.clear()
    out = nt.nodes.new("ShaderNodeOutputMaterial")
    return m, nt, out


def _lin(rgb):
    return (srgb8_to_linear(rgb[0]), srgb8_to_linear(rgb[1]), srgb8_to_linear(rgb[2]), 1.0)


def _noise(nt, scale, detail=4.0, roughness=0.55, coords=None, w=0.0):
    n = nt.nodes.new("ShaderNodeTexNoise")
    n.noise_dimensions = "4D"
    n.inputs["Scale"].default_value = scale
    n.inputs["Detail"].default_value = detail
    n.inputs["Roughness"].default_value = roughness
    n.inputs["W"].default_value = w
    if coords is not None:
        nt.links.new(coords, n.inputs["Vector"])
    return n


def _math(nt, op, a, b=None, c=None, clamp=False):
    m = nt.nodes.new("ShaderNodeMath")
    m.operation = op
    m.use_clamp = clamp
    for i, v in enumerate((a, b, c)):
        if v is None:
            continue
        if isinstance(v, (int, float)):
            m.inputs[i].default_value = v
        else:
            nt.links.new(v, m.inputs[i])
    return m.outputs[0]


def _mix_rgb(nt, fac, a, b, blend="MIX"):
    m = nt.nodes.new("ShaderNodeMixRGB")
    m.blend_type = blend
    for sock, v in ((m.inputs[0], fac), (m.inputs[1], a), (m.inputs[2], b)):
        if isinstance(v, (int, float)):
            sock.default_value = v
        elif isinstance(v, tuple):
            sock.default_value = v
        else:
            nt.links.new(v, sock)
    return m.outputs[0]


def _object_coords(nt):
    tc = nt.nodes.new("ShaderNodeTexCoord")
    return tc.outputs["Object"]


def printed_material(name, layout, print_image, paint_rgb, roughness=0.55, ink_roughness=0.42,
                     mottle=0.05, metallic=0.0, bump=0.04, scuffs=0.0, screen=1.0, edge_wear=0.0):
    """Paint of `paint_rgb` carrying the print layer: the ink where the
    print layer's alpha says, the paint elsewhere.  The texture is laid on
    by scene x, y, so texture pixel 4c..4c+4 lands on face column c.

    The ink is laid as a screen print lays it (`screen` says how much):
    a little thinner here and there where the squeegee passed lighter, and
    its edges not quite true where the ink bled into the mesh or fell short
    of it.  With `edge_wear` the paint is rubbed paler on raised edges."""
    m, nt, out = _nodes(name)
    obj = _object_coords(nt)
    mapping = nt.nodes.new("ShaderNodeMapping")
    mapping.vector_type = "POINT"
    mapping.inputs["Scale"].default_value = (1.0 / layout.width, 1.0 / layout.height, 1.0)
    nt.links.new(obj, mapping.inputs[0])
    tex = nt.nodes.new("ShaderNodeTexImage")
    tex.image = print_image
    tex.interpolation = "Linear"
    tex.extension = "CLIP"
    nt.links.new(mapping.outputs[0], tex.inputs[0])
    # Paint that varies a little in tone, as sprayed paint does.
    n = _noise(nt, 0.012, 5.0, 0.6, obj, w=zlib.crc32(name.encode()) % 97)
    shade = _math(nt, "MULTIPLY_ADD", _math(nt, "SUBTRACT", n.outputs["Fac"], 0.5), 2 * mottle)
    shade.node.inputs[2].default_value = 1.0
    paint = _mix_rgb(nt, 1.0, _lin(paint_rgb), shade, "MULTIPLY")
    if scuffs > 0:
        # Scuffs: short pale scratches where hands and tools have rubbed
        # the paint, gathered in a few worn patches (each with its own
        # direction and density) and almost none elsewhere.
        for k, (ang, sc) in enumerate(((0.35, 1.0), (-0.9, 0.8), (1.6, 0.6))):
            mp = nt.nodes.new("ShaderNodeMapping")
            mp.inputs["Scale"].default_value = (0.025 * sc, 0.9 * sc, 1.0)
            mp.inputs["Rotation"].default_value = (0, 0, ang + 0.2 * k)
            nt.links.new(obj, mp.inputs[0])
            line = _noise(nt, 1.0, 1.0, 0.5, mp.outputs[0], w=13.0 + k)
            patch = _noise(nt, 0.006 + 0.003 * k, 2.0, 0.6, obj, w=17.0 + 5 * k)
            worn = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", patch.outputs["Fac"], 0.56), 0.1, clamp=True)
            mask = _math(nt, "GREATER_THAN", _math(nt, "ADD", line.outputs["Fac"],
                                                   _math(nt, "MULTIPLY", worn, 0.12 * scuffs)), 0.9)
            paint = _mix_rgb(nt, _math(nt, "MULTIPLY", _math(nt, "MULTIPLY", mask, worn), min(0.6 * scuffs, 0.85)),
                             paint, (0.2, 0.2, 0.2, 1))
    if edge_wear > 0:
        # Raised edges rubbed paler, in patches where hands and cloths pass.
        geo = nt.nodes.new("ShaderNodeNewGeometry")
        rub = _noise(nt, 0.03, 3.0, 0.6, obj, w=29.0)
        ridge = _math(nt, "MULTIPLY", _math(nt, "SUBTRACT", geo.outputs["Pointiness"], 0.505), 30.0, clamp=True)
        worn = _math(nt, "MULTIPLY", ridge, _math(nt, "DIVIDE", _math(nt, "SUBTRACT", rub.outputs["Fac"], 0.4),
                                                    0.25, clamp=True))
        paint = _mix_rgb(nt, _math(nt, "MULTIPLY", worn, 0.55 * edge_wear), paint, (0.42, 0.42, 0.38, 1))
    alpha = tex.outputs["Alpha"]
    if screen > 0:
        # Thinner patches of ink, and edges wandering by a fraction of a
        # pixel: the edge is where alpha crosses one half, so noise added
        # only where alpha is partial moves the edge and leaves the solid
        # ink and the bare paint alone.
        thin = _noise(nt, 0.02, 3.0, 0.55, obj, w=zlib.crc32(name.encode()) % 61 + 0.25)
        density = _math(nt, "MULTIPLY_ADD", _math(nt, "SUBTRACT", thin.outputs["Fac"], 0.5, clamp=True),
                        -0.3 * screen, 1.0)
        ragged = _noise(nt, 0.9, 2.0, 0.6, obj, w=zlib.crc32(name.encode()) % 53 + 0.75)
        edge = _math(nt, "MULTIPLY", _math(nt, "MULTIPLY", alpha, _math(nt, "SUBTRACT", 1.0, alpha)), 4.0)
        alpha = _math(nt, "ADD", alpha, _math(nt, "MULTIPLY", edge, _math(nt, "MULTIPLY", _math(
            nt, "SUBTRACT", ragged.outputs["Fac"], 0.5), 1.0 * screen)), clamp=True)
        alpha = _math(nt, "MULTIPLY", alpha, density, clamp=True)
    base = _mix_rgb(nt, alpha, paint, tex.outputs["Color"])
    bsdf = nt.nodes.new("ShaderNodeBsdfPrincipled")
    nt.links.new(base, bsdf.inputs["Base Color"])
    rough = _mix_rgb(nt, alpha, (roughness,) * 3 + (1,), (ink_roughness,) * 3 + (1,))
    nt.links.new(rough, bsdf.inputs["Roughness"])
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Specular"].default_value = 0.35
    # Orange peel of the paint, the same on every face (the camera sees one
    # paint finish, not a grain of each face's own), and the raised edge of
    # the ink, as high as `bump` says.
    fine = _noise(nt, 0.35, 2.0, 0.5, obj, w=3.0)
    bm = nt.nodes.new("ShaderNodeBump")
    bm.inputs["Strength"].default_value = bump
    bm.inputs["Distance"].default_value = 0.3
    h = _math(nt, "ADD", _math(nt, "MULTIPLY", fine.outputs["Fac"], 0.3 * PAINT_PEEL / bump), tex.outputs["Alpha"])
    nt.links.new(h, bm.inputs["Height"])
    nt.links.new(bm.outputs[0], bsdf.inputs["Normal"])
    nt.links.new(bsdf.outputs[0], out.inputs[0])
    return m


def paint_material(name, rgb, roughness=0.4, metallic=0.0, wear_rgb=None, wear=0.0, scratch=0.0,
                   clearcoat=0.0, grain=0.0, grip=None, tarnish=0.0):
    """Painted or bare metal with wear: where the noise and the edges say,
    the paint gives way to `wear_rgb` metal; fine scratches in the gloss.
    With `tarnish` bare metal is dulled and darkened in broad patches, as
    handled chrome goes, bright only where it is rubbed."""
    m, nt, out = _nodes(name)
    obj = _object_coords(nt)
    bsdf = nt.nodes.new("ShaderNodeBsdfPrincipled")
    bsdf.inputs["Specular"].default_value = 0.45
    bsdf.inputs["Clearcoat"].default_value = clearcoat
    col = _lin(rgb)
    n = _noise(nt, 0.05, 6.0, 0.65, obj, w=zlib.crc32(name.encode()) % 89)
    tone = _math(nt, "MULTIPLY_ADD", n.outputs["Fac"], 0.18)
    tone.node.inputs[2].default_value = 0.91
    base = _mix_rgb(nt, 1.0, col, tone, "MULTIPLY")
    rough = _math(nt, "MULTIPLY_ADD", n.outputs["Fac"], 0.25)
    rough.node.inputs[2].default_value = roughness - 0.1
    if tarnish > 0:
        t = _noise(nt, 0.025, 3.0, 0.6, obj, w=zlib.crc32(name.encode()) % 41 + 0.5)
        dull = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", t.outputs["Fac"], 0.38), 0.3, clamp=True)
        base = _mix_rgb(nt, _math(nt, "MULTIPLY", dull, 0.55 * tarnish), base, (0.09, 0.085, 0.075, 1))
        rough = _math(nt, "ADD", rough, _math(nt, "MULTIPLY", dull, 0.3 * tarnish))
    if scratch > 0:
        # Long thin scratches: stretched noise, thresholded.
        mp = nt.nodes.new("ShaderNodeMapping")
        mp.inputs["Scale"].default_value = (0.05, 2.5, 1.0)
        mp.inputs["Rotation"].default_value = (0, 0, 0.6)
        nt.links.new(obj, mp.inputs[0])
        s = _noise(nt, 1.0, 2.0, 0.5, mp.outputs[0], w=7.0)
        sc = _math(nt, "GREATER_THAN", s.outputs["Fac"], 1.0 - 0.22 * scratch)
        rough = _math(nt, "SUBTRACT", rough, _math(nt, "MULTIPLY", sc, 0.25))
    metal = 0.0
    if wear_rgb is not None and wear > 0:
        geo = nt.nodes.new("ShaderNodeNewGeometry")
        w = _noise(nt, 0.35, 4.0, 0.6, obj, w=11.0)
        edge = _math(nt, "MULTIPLY", _math(nt, "SUBTRACT", geo.outputs["Pointiness"], 0.5), 6.0, )
        mask = _math(nt, "GREATER_THAN", _math(nt, "ADD", _math(nt, "MULTIPLY", w.outputs["Fac"], 1.0), edge),
                     1.25 - 0.5 * wear)
        if grip is not None:
            # Chips: small flakes gone from the paint, more toward the outer
            # edge, and worn through to the metal over the arc where a hand
            # takes hold of the bezel. `grip` = (centre x, y, bearing of the
            # worn arc in scene radians, radius from which the edge counts).
            gx, gy, ga, gr = grip
            sep = nt.nodes.new("ShaderNodeSeparateXYZ")
            nt.links.new(obj, sep.inputs[0])
            dx = _math(nt, "SUBTRACT", sep.outputs["X"], gx)
            dy = _math(nt, "SUBTRACT", sep.outputs["Y"], gy)
            ang = _math(nt, "ARCTAN2", dy, dx)
            rad = _math(nt, "SQRT", _math(nt, "ADD", _math(nt, "MULTIPLY", dx, dx), _math(nt, "MULTIPLY", dy, dy)))
            hold = _math(nt, "POWER", _math(nt, "MAXIMUM", _math(nt, "COSINE", _math(nt, "SUBTRACT", ang, ga)), 0.0),
                         8.0)
            # The thumb's side, across from the fingers: less worn.
            thumb = _math(nt, "POWER", _math(nt, "MAXIMUM", _math(nt, "COSINE", _math(nt, "SUBTRACT", ang, ga + 2.9)),
                                             0.0), 14.0)
            hold = _math(nt, "ADD", hold, _math(nt, "MULTIPLY", thumb, 0.7))
            outer = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", rad, gr), 6.0, clamp=True)
            flake = _noise(nt, 0.6, 3.0, 0.7, obj, w=zlib.crc32(name.encode()) % 71 + 0.5)
            blotch = _noise(nt, 0.08, 2.0, 0.5, obj, w=23.0)
            chip = _math(nt, "ADD", _math(nt, "ADD", flake.outputs["Fac"],
                                          _math(nt, "MULTIPLY", blotch.outputs["Fac"], 0.25)),
                         _math(nt, "ADD", _math(nt, "MULTIPLY", outer, 0.12), _math(nt, "MULTIPLY", hold, 0.45)))
            mask = _math(nt, "MAXIMUM", mask, _math(nt, "GREATER_THAN", chip, 0.98))
        base = _mix_rgb(nt, mask, base, _lin(wear_rgb))
        metal = mask
        rough = _mix_rgb(nt, mask, rough, (0.3, 0.3, 0.3, 1))
    nt.links.new(base, bsdf.inputs["Base Color"])
    nt.links.new(rough, bsdf.inputs["Roughness"])
    if isinstance(metal, float):
        bsdf.inputs["Metallic"].default_value = metallic
    else:
        nt.links.new(metal, bsdf.inputs["Metallic"])
    if grain > 0:
        # The fine orange peel of sprayed paint, seen in the highlights.
        g = _noise(nt, 0.7, 3.0, 0.6, obj, w=19.0)
        bm = nt.nodes.new("ShaderNodeBump")
        bm.inputs["Strength"].default_value = grain
        bm.inputs["Distance"].default_value = 0.2
        nt.links.new(g.outputs["Fac"], bm.inputs["Height"])
        nt.links.new(bm.outputs[0], bsdf.inputs["Normal"])
        nt.links.new(bm.outputs[0], bsdf.inputs["Clearcoat Normal"])
    # Grime settles where the light hardly reaches.
    ao = nt.nodes.new("ShaderNodeAmbientOcclusion")
    ao.inputs["Distance"].default_value = 3.0
    ao.samples = 8
    dirt = _mix_rgb(nt, _math(nt, "SUBTRACT", 1.0, ao.outputs["AO"]), (1, 1, 1, 1), (0.35, 0.32, 0.28, 1))
    last = bsdf.inputs["Base Color"].links[0].from_socket
    nt.links.new(_mix_rgb(nt, 1.0, last, dirt, "MULTIPLY"), bsdf.inputs["Base Color"])
    nt.links.new(bsdf.outputs[0], out.inputs[0])
    return m


def glass_material(name, reflect=0.04, roughness=0.06, grime=1.0, ring=None):
    """A cover glass: mostly see-through, reflecting a little of the studio,
    smudged here and there.  Shadow rays pass it untouched.  With `ring`
    (centre x, y and radius, scene units) a round glass is dirtier toward
    its rim, where the cloth never reaches."""
    m, nt, out = _nodes(name)
    obj = _object_coords(nt)
    lp = nt.nodes.new("ShaderNodeLightPath")
    transparent = nt.nodes.new("ShaderNodeBsdfTransparent")
    glossy = nt.nodes.new("ShaderNodeBsdfGlossy")
    glossy.distribution = "GGX"
    smudge = _noise(nt, 0.02, 3.0, 0.7, obj, w=zlib.crc32(name.encode()) % 83)
    wipe = _noise(nt, 0.004, 2.0, 0.5, obj, w=2.0)
    s = _math(nt, "MULTIPLY", _math(nt, "SUBTRACT", smudge.outputs["Fac"], 0.45, clamp=True), 2.5 * grime)
    s = _math(nt, "MULTIPLY", s, wipe.outputs["Fac"], clamp=True)
    if ring is not None:
        cx, cy, r = ring
        d = nt.nodes.new("ShaderNodeVectorMath")
        d.operation = "DISTANCE"
        nt.links.new(obj, d.inputs[0])
        d.inputs[1].default_value = (cx, cy, 0.0)
        near = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", d.outputs["Value"], 0.8 * r), 0.2 * r, clamp=True)
        s = _math(nt, "ADD", s, _math(nt, "MULTIPLY", _math(nt, "POWER", near, 2.0), 0.5 * grime), clamp=True)
    rough = _math(nt, "MULTIPLY_ADD", s, 0.18)
    rough.node.inputs[2].default_value = roughness
    nt.links.new(rough, glossy.inputs["Roughness"])
    # The pane's far side mirrors the cockpit too, a little off the near
    # side's image (the pane is a touch thicker at one edge than the
    # other): the faint double image of a real cover glass.
    back = nt.nodes.new("ShaderNodeBsdfGlossy")
    back.distribution = "GGX"
    tilt = math.radians(0.9)
    back.inputs["Normal"].default_value = (math.sin(tilt) * 0.8, -math.sin(tilt) * 0.6, math.cos(tilt))
    nt.links.new(rough, back.inputs["Roughness"])
    both = nt.nodes.new("ShaderNodeMixShader")
    both.inputs[0].default_value = 0.4
    nt.links.new(glossy.outputs[0], both.inputs[1])
    nt.links.new(back.outputs[0], both.inputs[2])
    fac = _math(nt, "MULTIPLY_ADD", s, reflect * 0.8)
    fac.node.inputs[2].default_value = reflect
    # A greasy film also dims what is seen through it a touch.
    haze = nt.nodes.new("ShaderNodeBsdfDiffuse")
    haze.inputs["Color"].default_value = (0.55, 0.54, 0.5, 1)
    mix1 = nt.nodes.new("ShaderNodeMixShader")
    nt.links.new(_math(nt, "MULTIPLY", s, 0.02 * grime), mix1.inputs[0])
    nt.links.new(transparent.outputs[0], mix1.inputs[1])
    nt.links.new(haze.outputs[0], mix1.inputs[2])
    mix = nt.nodes.new("ShaderNodeMixShader")
    nt.links.new(fac, mix.inputs[0])
    nt.links.new(mix1.outputs[0], mix.inputs[1])
    nt.links.new(both.outputs[0], mix.inputs[2])
    shadow = nt.nodes.new("ShaderNodeMixShader")
    nt.links.new(lp.outputs["Is Shadow Ray"], shadow.inputs[0])
    nt.links.new(mix.outputs[0], shadow.inputs[1])
    nt.links.new(transparent.outputs[0], shadow.inputs[2])
    nt.links.new(shadow.outputs[0], out.inputs[0])
    m.blend_method = "BLEND"
    return m


def dust_material(name):
    m, nt, out = _nodes(name)
    obj = _object_coords(nt)
    n = _noise(nt, 0.5, 2.0, 0.5, obj, w=5.0)
    d = nt.nodes.new("ShaderNodeBsdfDiffuse")
    col = _mix_rgb(nt, n.outputs["Fac"], (0.16, 0.15, 0.13, 1), (0.42, 0.4, 0.37, 1))
    nt.links.new(col, d.inputs["Color"])
    t = nt.nodes.new("ShaderNodeBsdfTransparent")
    mix = nt.nodes.new("ShaderNodeMixShader")
    mix.inputs[0].default_value = 0.7
    nt.links.new(_math(nt, "MULTIPLY_ADD", n.outputs["Fac"], 0.6, 0.3), mix.inputs[0])
    nt.links.new(t.outputs[0], mix.inputs[1])
    nt.links.new(d.outputs[0], mix.inputs[2])
    nt.links.new(mix.outputs[0], out.inputs[0])
    return m


def flat_material(name, rgb, roughness=0.6, emission=0.0):
    """Plain paint; with `emission` 1 the colour is shown as it stands
    (the tube's card, whose tones are fixed)."""
    m, nt, out = _nodes(name)
    bsdf = nt.nodes.new("ShaderNodeBsdfPrincipled")
    bsdf.inputs["Base Color"].default_value = _lin(rgb)
    bsdf.inputs["Roughness"].default_value = roughness
    if emission:
        em = nt.nodes.new("ShaderNodeEmission")
        em.inputs["Color"].default_value = _lin(rgb)
        em.inputs["Strength"].default_value = 1.0
        nt.links.new(em.outputs[0], out.inputs[0])
    else:
        nt.links.new(bsdf.outputs[0], out.inputs[0])
    return m


def load_print(path):
    import bpy
    img = bpy.data.images.load(path)
    img.colorspace_settings.name = "sRGB"
    img.alpha_mode = "STRAIGHT"
    return img


# ----- geometry -----

def mesh_object(name, verts, faces, materials=(), face_mats=None, smooth=True, auto_smooth=None):
    import bpy
    me = bpy.data.meshes.new(name)
    me.from_pydata(verts, [], faces)
    me.validate()
    for m in materials:
        me.materials.append(m)
    if face_mats is not None:
        me.polygons.foreach_set("material_index", face_mats)
    me.polygons.foreach_set("use_smooth", [smooth] * len(me.polygons))
    if auto_smooth is not None:
        me.use_auto_smooth = True
        me.auto_smooth_angle = math.radians(auto_smooth)
    me.update()
    o = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(o)
    return o


def circle_path(cx, cy, r, n=None):
    """Closed path anticlockwise in scene coordinates (centre given in scene x, y)."""
    n = n or max(48, int(2 * math.pi * r / 1.5))
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def rounded_rect_path(x0, y0, x1, y1, radius, per_corner=16):
    """Closed anticlockwise path of a rectangle in scene coordinates."""
    radius = max(0.0, min(radius, (x1 - x0) / 2, (y1 - y0) / 2))
    pts = []
    corners = [(x1 - radius, y0 + radius, -90), (x1 - radius, y1 - radius, 0),
               (x0 + radius, y1 - radius, 90), (x0 + radius, y0 + radius, 180)]
    for cx, cy, a0 in corners:
        for i in range(per_corner + 1):
            a = math.radians(a0 + 90.0 * i / per_corner)
            pts.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return pts


def _path_normals(path):
    n = len(path)
    out = []
    for i in range(n):
        (ax, ay), (bx, by), (cx, cy) = path[i - 1], path[i], path[(i + 1) % n]
        e1 = (bx - ax, by - ay)
        e2 = (cx - bx, cy - by)
        def nrm(e):
            l = math.hypot(*e) or 1.0
            return (e[1] / l, -e[0] / l)  # outward for an anticlockwise path
        n1, n2 = nrm(e1), nrm(e2)
        mx, my = n1[0] + n2[0], n1[1] + n2[1]
        l = math.hypot(mx, my) or 1.0
        mx, my = mx / l, my / l
        cos = mx * n1[0] + my * n1[1]
        s = 1.0 / max(cos, 0.3)
        out.append((mx * s, my * s))
    return out


def sweep(name, path, profile, materials, auto_smooth=50):
    """A profile swept round a closed path: profile points (outward offset,
    height, material index), from the inside out.  A circle path gives a
    turned part (a bezel); a rounded rectangle a window's frame."""
    norms = _path_normals(path)
    verts = []
    for (px, py), (nx, ny) in zip(path, norms):
        for o, z, _ in profile:
            verts.append((px + nx * o, py + ny * o, z))
    k = len(profile)
    faces, mats = [], []
    n = len(path)
    for i in range(n):
        j = (i + 1) % n
        for p in range(k - 1):
            faces.append((i * k + p, j * k + p, j * k + p + 1, i * k + p + 1))
            mats.append(profile[p][2])
    return mesh_object(name, verts, faces, materials, mats, auto_smooth=auto_smooth)


def flat_polygon(name, outline, holes, z, material):
    """A flat face at height z: an outline with holes (scene x, y)."""
    from mathutils.geometry import tessellate_polygon
    loops = [[(x, y, z) for x, y in outline]] + [[(x, y, z) for x, y in h] for h in holes]
    tris = tessellate_polygon(loops)
    verts = [v for loop in loops for v in loop]
    faces = [tuple(t) for t in tris]
    # Face winding up (towards the camera).
    fixed = []
    for a, b, c in faces:
        (ax, ay, _), (bx, by, _), (cx, cy, _) = verts[a], verts[b], verts[c]
        cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        fixed.append((a, b, c) if cross > 0 else (a, c, b))
    return mesh_object(name, verts, fixed, [material], smooth=False)


def disc(name, cx, cy, r, z, material, n=None):
    path = circle_path(cx, cy, r, n)
    verts = [(x, y, z) for x, y in path]
    return mesh_object(name, verts, [tuple(range(len(verts)))], [material], smooth=False)


def screw(layout, name, x, y, radius, slot_deg, z0=0.0, material=None):
    """A slotted cheese-head screw, its slot at `slot_deg` (clockwise from
    the x axis as seen on the face), in face pixel coordinates."""
    import bpy
    cx, cy, _ = layout.xy(x, y)
    h = radius * 0.55
    prof = [(0.0, h)]
    for i in range(1, 9):
        t = i / 8.0
        r = radius * 0.86 * t
        prof.append((r, h - 0.28 * h * t * t))
    prof += [(radius * 0.95, 0.62 * h), (radius, 0.45 * h), (radius, -1.0)]
    n = 64
    verts = [(cx, cy, z0 + h + 0.0)]
    rings = []
    for a_i in range(n):
        a = 2 * math.pi * a_i / n
        ring = []
        for r, z in prof[1:]:
            ring.append(len(verts))
            verts.append((cx + r * math.cos(a), cy + r * math.sin(a), z0 + z))
        rings.append(ring)
    faces = []
    bottom = len(verts)
    verts.append((cx, cy, z0 - 1.0))
    for a_i in range(n):
        r0, r1 = rings[a_i], rings[(a_i + 1) % n]
        faces.append((0, r0[0], r1[0]))
        for p in range(len(r0) - 1):
            faces.append((r0[p], r0[p + 1], r1[p + 1], r1[p]))
        faces.append((r0[-1], bottom, r1[-1]))  # closed underneath, so the slot cuts a solid
    head = mesh_object(name, verts, faces, [material], auto_smooth=60)
    # The slot: a box cut across the head.
    cut = bpy.data.meshes.new(name + "_slot")
    w, d, l = radius * 0.3, h * 0.8, radius * 2.6
    bv = [(sx * l / 2, sy * w / 2, sz) for sx in (-1, 1) for sy in (-1, 1) for sz in (h - d, h + 5)]
    cut.from_pydata(bv, [], [(0, 1, 3, 2), (4, 6, 7, 5), (0, 2, 6, 4), (1, 5, 7, 3), (0, 4, 5, 1), (2, 3, 7, 6)])
    co = bpy.data.objects.new(name + "_slot", cut)
    co.location = (cx, cy, z0)
    co.rotation_euler = (0, 0, math.radians(-slot_deg))
    bpy.context.scene.collection.objects.link(co)
    # The slot's faces take the cutter's material: dark, old oil and dirt.
    cut.materials.append(_slot_material())
    mod = head.modifiers.new("slot", "BOOLEAN")
    mod.operation = "DIFFERENCE"
    mod.solver = "EXACT"
    mod.material_mode = "TRANSFER"
    mod.object = co
    co.hide_render = True
    co.hide_viewport = True
    return head


def _slot_material():
    import bpy
    m = bpy.data.materials.get("screw slot")
    return m or paint_material("screw slot", (40, 37, 33), roughness=0.55, metallic=0.6)


def screw_material():
    return paint_material("screw steel", (170, 168, 160), roughness=0.32, metallic=1.0, scratch=1.0)


def dust(layout, name, region, z, count, rng_, clusters=6, big=0.02):
    """Dust and lint on a surface: specks of varied size, gathered in a few
    drifts and sprinkled thinly elsewhere.  `region(x, y)` tells whether a
    scene point may carry a speck."""
    (x0, y0, x1, y1) = region.bounds
    centres = [(rng_.uniform(x0, x1), rng_.uniform(y0, y1), rng_.uniform(4, 34)) for _ in range(clusters)]
    rim_side = rng_.uniform(0, 2 * math.pi)
    verts, faces = [], []

    def speck(x, y, r, sides, stretch=1.0, angle=0.0):
        """A grain of grit or a flake of skin: an irregular outline, some
        grains drawn out, none of them round."""
        base = len(verts)
        phase = rng_.uniform(0, 2 * math.pi)
        lobes = rng_.choice((2, 3, 3, 4))
        depth = rng_.uniform(0.15, 0.4)
        ca, sa = math.cos(angle), math.sin(angle)
        for i in range(sides):
            a = 2 * math.pi * i / sides
            rr = r * (1.0 + depth * math.sin(lobes * a + phase)) * rng_.uniform(0.55, 1.15)
            dx, dy = rr * math.cos(a) * stretch, rr * math.sin(a)
            verts.append((x + dx * ca - dy * sa, y + dx * sa + dy * ca, z))
        faces.append(tuple(range(base, base + sides)))

    def fibre(x, y, length, width):
        """A fibre of lint: a thin strand that curls as it goes."""
        a = rng_.uniform(0, 2 * math.pi)
        bend = rng_.gauss(0, 0.12)
        steps = max(4, int(length / 1.5))
        pts = []
        for _ in range(steps + 1):
            pts.append((x, y))
            x, y = x + math.cos(a) * length / steps, y + math.sin(a) * length / steps
            a += bend + rng_.gauss(0, 0.08)
        if not all(region(px, py) for px, py in pts):
            return False  # it would lie across a mark
        base = len(verts)
        for i, (px, py) in enumerate(pts):
            qx, qy = pts[min(i + 1, steps)][0] - pts[max(i - 1, 0)][0], pts[min(i + 1, steps)][1] - pts[max(i - 1, 0)][1]
            l = math.hypot(qx, qy) or 1.0
            w = width * (0.6 + 0.4 * math.sin(math.pi * i / steps))
            nx, ny = -qy / l * w / 2, qx / l * w / 2
            verts.append((px - nx, py - ny, z))
            verts.append((px + nx, py + ny, z))
        for i in range(steps):
            faces.append((base + 2 * i, base + 2 * i + 2, base + 2 * i + 3, base + 2 * i + 1))
        return True

    placed = 0
    tries = 0
    while placed < count and tries < count * 20:
        tries += 1
        roll = rng_.random()
        rim = getattr(region, "rim", None)
        if roll < 0.25 and rim is not None:
            # Dust gathers toward the rim of a round glass, more on one side.
            a = rng_.vonmisesvariate(rim_side, 0.8)
            rr = rim[2] * (1.0 - abs(rng_.gauss(0, 0.06)))
            x, y = rim[0] + rr * math.cos(a), rim[1] + rr * math.sin(a)
        elif roll < 0.9:
            # Drifts, some dense and small, some thin and wide.
            cx, cy, spread = rng_.choice(centres)
            x, y = rng_.gauss(cx, spread), rng_.gauss(cy, spread * rng_.uniform(0.5, 1.0))
        else:
            x, y = rng_.uniform(x0, x1), rng_.uniform(y0, y1)
        if not region(x, y):
            continue
        size = rng_.paretovariate(2.2) * 0.22
        if rng_.random() < big:
            size *= 3.0
        size = min(size, 2.2)
        roll = rng_.random()
        if roll < 0.1:
            if not fibre(x, y, rng_.uniform(4, 16), rng_.uniform(0.3, 0.5)):
                continue
        else:
            speck(x, y, size, 7 if size < 0.6 else 11, stretch=rng_.uniform(1.0, 2.2), angle=rng_.uniform(0, math.pi))
            if roll > 0.85:
                # A clump: a few grains stuck together.
                for _ in range(rng_.randint(1, 3)):
                    speck(x + rng_.gauss(0, size), y + rng_.gauss(0, size), size * rng_.uniform(0.4, 0.8), 7,
                          stretch=rng_.uniform(1.0, 1.8), angle=rng_.uniform(0, math.pi))
        placed += 1
    return mesh_object(name, verts, faces, [dust_material(name)], smooth=False)


class CircleRegion:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r
        self.rim = (cx, cy, r)
        self.bounds = (cx - r, cy - r, cx + r, cy + r)

    def __call__(self, x, y):
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 < self.r ** 2


class ClearOfPrint:
    """A region kept `margin` pixels clear of every mark of the print layer,
    so that no speck or scuff lies on a mark or figure a pilot reads."""

    _grids = {}

    def __init__(self, region, layout, print_image, margin=3):
        self.region, self.bounds = region, region.bounds
        self.rim = getattr(region, "rim", None)
        self.w, self.h = layout.width, layout.height
        key = (print_image.name, margin)
        if key not in self._grids:
            self._grids[key] = self._clear_grid(self.w, self.h, print_image, margin)
        self.clear = self._grids[key]

    @staticmethod
    def _clear_grid(w, h, print_image, margin):
        """Face pixels (scene rows, bottom first, as the texture's) at least
        `margin` from every inked one."""
        import array
        tw, th = print_image.size
        s = tw // w
        buf = array.array("f", bytes(4 * tw * th * 4))
        print_image.pixels.foreach_get(buf)
        alpha = buf[3::4]
        inked = bytearray(w * h)
        for j in range(th):
            row = (j // s) * w
            base = j * tw
            for i in range(0, tw, s):
                if max(alpha[base + i:base + i + s]) > 0.05:
                    inked[row + i // s] = 1
        # Grown by the margin, along rows then along columns.
        grown = bytearray(w * h)
        for y in range(h):
            for x in range(w):
                if inked[y * w + x]:
                    lo, hi = max(0, x - margin), min(w, x + margin + 1)
                    grown[y * w + lo:y * w + hi] = b"\1" * (hi - lo)
        clear = bytearray(w * h)
        for x in range(w):
            col = grown[x::w]
            for y in range(h):
                lo, hi = max(0, y - margin), min(h, y + margin + 1)
                clear[y * w + x] = 0 if any(col[lo:hi]) else 1
        return clear

    def __call__(self, x, y):
        xi, yi = int(x), int(y)
        if not (0 <= xi < self.w and 0 <= yi < self.h) or not self.clear[yi * self.w + xi]:
            return False
        return self.region(x, y)


class PolygonRegion:
    """Inside a polygon (scene x, y), kept `margin` from its edges."""

    def __init__(self, points, margin=2.0):
        self.points = points
        self.margin = margin
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.bounds = (min(xs), min(ys), max(xs), max(ys))

    def __call__(self, x, y):
        m = self.margin
        return all(_inside((x + dx, y + dy), self.points) for dx, dy in ((0, 0), (m, 0), (-m, 0), (0, m), (0, -m)))


class RectRegion:
    def __init__(self, x0, y0, x1, y1, inset=0.0):
        self.bounds = (x0 + inset, y0 + inset, x1 - inset, y1 - inset)

    def __call__(self, x, y):
        x0, y0, x1, y1 = self.bounds
        return x0 <= x <= x1 and y0 <= y <= y1


# ----- a round instrument -----

def bezel_profile(r_in, r_out, height, style):
    """(radius, height, material) from the dial's edge outward: a steep inner
    wall, a small rounded lip, then a broad crown that rolls over into the
    outer edge and down to the panel, so that light and the studio's
    reflections run round it.  Material 0 is the paint, 1 bare metal."""
    w = r_out - r_in
    h = height
    lip_mat = 1 if style.get("metal_lip") else 0
    outer_mat = 1 if style.get("metal_edge") else 0
    pts = [(r_in - 1.0, -0.2, 0), (r_in - 0.02, -0.2, 0), (r_in, 0.15 * h, 0), (r_in + 0.02 * w, 0.75 * h, 0)]
    for i in range(1, 6):  # the lip rounding over
        a = math.pi / 2 * i / 5
        pts.append((r_in + 0.02 * w + 0.07 * w * (1 - math.cos(a)), 0.75 * h + 0.17 * h * math.sin(a), lip_mat))
    crown = r_in + 0.38 * w
    for i in range(1, 7):  # rising gently to the crown
        t = i / 6.0
        pts.append((r_in + 0.09 * w + (crown - r_in - 0.09 * w) * t, 0.92 * h + 0.08 * h * math.sin(math.pi / 2 * t), 0))
    for i in range(1, 15):  # rolling over to the outer edge
        a = math.pi / 2 * i / 14
        mat = outer_mat if i > 10 else 0
        pts.append((crown + (r_out - crown) * math.sin(a), h * math.cos(a) ** 0.8, mat))
    pts.append((r_out, -2.0, outer_mat))
    return pts


def round_instrument(layout, args, print_image, style):
    """Dial, bezel, glass, dust and screws of a round instrument."""
    dial = layout.get("dial")
    bezel = layout.get("bezels")[0]
    cx, cy, _ = layout.xy(bezel["cx"], bezel["cy"])
    r_in, r_out = bezel["inner_r"], bezel["outer_r"]
    height = style.get("height", 0.4 * (r_out - r_in))
    dial_mat = printed_material("dial", layout, print_image, dial["paint"],
                                roughness=style.get("dial_roughness", 0.6), mottle=style.get("mottle", 0.05),
                                ink_roughness=style.get("ink_roughness", 0.42), bump=style.get("ink_relief", 0.04))
    disc("dial", cx, cy, r_in + 1.0, 0.0, dial_mat)
    grip_rng = rng(layout, "grip")
    paint = paint_material("bezel paint", style.get("bezel_rgb", bezel["paint"]), roughness=0.38,
                           wear_rgb=(150, 148, 142), wear=style.get("wear", 0.4), clearcoat=0.3, grain=0.25,
                           grip=(cx, cy, grip_rng.uniform(-math.pi, math.pi), r_in + 0.45 * (r_out - r_in)))
    metal = paint_material("bezel metal", style.get("metal_rgb", (160, 158, 152)), roughness=0.3,
                           metallic=1.0, scratch=1.0, tarnish=style.get("tarnish", 0.0))
    prof = [(r - r_in, z, m) for r, z, m in bezel_profile(r_in, r_out, height, style)]
    sweep("bezel", circle_path(cx, cy, r_in, 360), prof, [paint, metal])
    glass_z = 0.55 * height
    # The glass object stands at the origin, so its object coordinates are
    # scene coordinates.
    disc("glass", cx, cy, r_in + 1.2, glass_z,
         glass_material("glass", reflect=style.get("reflect", 0.04), grime=style.get("grime", 1.0),
                        ring=(cx, cy, r_in)), 360)
    dust(layout, "dust", ClearOfPrint(CircleRegion(cx, cy, r_in - 1.0), layout, print_image), glass_z + 0.02,
         style.get("dust", 420),
         rng(layout, "dust"))
    sm = screw_material()
    for i, s in enumerate(layout.get("screws", [])):
        screw(layout, "screw%d" % i, s["cx"], s["cy"], s["head_r"], s["slot_deg"], 0.0, sm)
    return cx, cy, r_in, glass_z


# ----- plates and panels -----

def raised_plate(layout, name, rect, height, material, radius=1.5):
    """A thin plate (placard, nameplate) standing `height` proud of the
    panel, with softly rounded edges; rect in face pixels."""
    x0, y0, _ = layout.xy(rect["left"], rect["bottom"])
    x1, y1, _ = layout.xy(rect["right"], rect["top"])
    path = rounded_rect_path(x0 + 0.8, y0 + 0.8, x1 - 0.8, y1 - 0.8, max(radius - 0.8, 0.0), 6)
    flat_polygon(name + " top", path, [], height, material)
    prof = [(0.0, height, 0), (0.45, height - 0.12, 0), (0.72, height * 0.55, 0), (0.8, -0.5, 0)]
    sweep(name + " edge", path, prof, [material], auto_smooth=80)


def _signed_area(loop):
    return 0.5 * sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(loop, loop[1:] + loop[:1]))


def _inside(p, loop):
    x, y = p
    c = False
    for (ax, ay), (bx, by) in zip(loop, loop[1:] + loop[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            c = not c
    return c


def relief(layout, name, polygons, height, material, bevel=0.45, inset=0.0):
    """Polygons (face pixels) filled by the even-odd rule, standing `height`
    proud with bevelled sides: raised lettering and bars."""
    loops = []
    for poly in polygons:
        loop = [layout.xy(x, y)[:2] for x, y in poly]
        dedup = []
        for p in loop:
            if not dedup or math.hypot(p[0] - dedup[-1][0], p[1] - dedup[-1][1]) > 1e-3:
                dedup.append(p)
        if len(dedup) > 2 and math.hypot(dedup[0][0] - dedup[-1][0], dedup[0][1] - dedup[-1][1]) < 1e-3:
            dedup.pop()
        if len(dedup) >= 3:
            loops.append(dedup)
    if not loops:
        return
    # Orient every contour with the solid on its left: outer contours
    # anticlockwise, holes (inside an odd number of others) clockwise.
    oriented = []
    for i, loop in enumerate(loops):
        depth = sum(1 for j, other in enumerate(loops) if j != i and _inside(loop[0], other))
        ccw = _signed_area(loop) > 0
        if ccw == (depth % 2 == 1):
            loop = loop[::-1]
        oriented.append(loop)
    # Fill each outer contour with the holes it holds, one at a time.
    depths = [sum(1 for j, other in enumerate(loops) if j != i and _inside(loop[0], other))
              for i, loop in enumerate(loops)]
    for i, loop in enumerate(oriented):
        if depths[i] % 2:
            continue
        holes = [oriented[j] for j in range(len(oriented))
                 if depths[j] == depths[i] + 1 and _inside(loops[j][0], loops[i])]
        flat_polygon("%s top %d" % (name, i), _inset(loop, inset), [_inset(h, inset) for h in holes], height,
                     material)
    # Sides fall from `inset` inside the contour to `bevel` outside it: wide
    # enough at the face's pixel size for the light to catch one side and
    # the shadow the other.
    prof = [(-inset, height, 0), (-inset * 0.4, height * 0.85, 0), (bevel * 0.5, height * 0.3, 0),
            (bevel, 0.03, 0), (bevel + 0.1, -0.3, 0)]
    for k, loop in enumerate(oriented):
        sweep("%s side %d" % (name, k), loop, prof, [material], auto_smooth=55)


def _inset(path, d):
    return [(x - nx * d, y - ny * d) for (x, y), (nx, ny) in zip(path, _path_normals(path))]


# ----- the inclinometer -----

def tube_material(name, white, grey, centre, reflect):
    """The tube's card as it shows through the glass: white above the tube's
    centre line, grey below it, a little darker toward the glass walls.
    Shown by emission so that its tones stay what the face asks for; the
    glass over it only adds its highlight and the dark of its walls.
    `centre` = (x_mid, y_mid, half_length, bow, radius) in scene units."""
    xm, ym, hl, bow, rad = centre
    m, nt, out = _nodes(name)
    geo = nt.nodes.new("ShaderNodeNewGeometry")
    sep = nt.nodes.new("ShaderNodeSeparateXYZ")
    nt.links.new(geo.outputs["Position"], sep.inputs[0])
    u = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", sep.outputs["X"], xm), hl)
    yc = _math(nt, "MULTIPLY_ADD", _math(nt, "MULTIPLY", u, u), bow, ym)
    d = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", sep.outputs["Y"], yc), rad)
    above = _math(nt, "GREATER_THAN", d, 0.0)
    gain = 1.0 / (1.0 - reflect)
    col = _mix_rgb(nt, above, tuple(min(1.0, c * gain) for c in _lin(grey)[:3]) + (1,),
                   tuple(min(1.0, c * gain) for c in _lin(white)[:3]) + (1,))
    # Distance from the centre line in radii, round the end caps too; the
    # glass walls darken the last fifth of it, down to a dark rim where
    # the tube meets the surround.
    ex = _math(nt, "DIVIDE", _math(nt, "MAXIMUM", _math(nt, "SUBTRACT", _math(nt, "ABSOLUTE", u), 1.0), 0.0),
               rad / hl)
    d2 = _math(nt, "ADD", _math(nt, "MULTIPLY", d, d), _math(nt, "MULTIPLY", ex, ex))
    shade = _math(nt, "SUBTRACT", 1.0, _math(nt, "MULTIPLY", _math(nt, "POWER", d2, 4.0), 0.9), clamp=True)
    col = _mix_rgb(nt, 1.0, col, shade, "MULTIPLY")
    # What the glass of a tube does to the card behind it. Its walls,
    # seen edgeways, are thick glass with the faint green of its edge;
    # just inside each wall the light caught in the glass comes out as a
    # thin bright line (brighter on the upper wall, toward the light);
    # and the tube gathers the light from above into a soft bright band on
    # the card below its upper wall.
    def band(at, width):
        t = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", d, at), width)
        return _math(nt, "EXPONENT", _math(nt, "MULTIPLY", _math(nt, "MULTIPLY", t, t), -1.0))
    wall = _math(nt, "DIVIDE", _math(nt, "SUBTRACT", _math(nt, "SQRT", d2), 0.72), 0.2, clamp=True)
    col = _mix_rgb(nt, wall, col, _mix_rgb(nt, 1.0, col, (0.86, 0.95, 0.9, 1), "MULTIPLY"))
    col = _mix_rgb(nt, _math(nt, "MULTIPLY", band(0.84, 0.05), 0.5), col, (1, 1, 1, 1))
    col = _mix_rgb(nt, _math(nt, "MULTIPLY", band(-0.86, 0.04), 0.22), col, (0.9, 0.92, 0.9, 1))
    col = _mix_rgb(nt, 1.0, col, _math(nt, "MULTIPLY_ADD", band(0.45, 0.18), 0.05, 1.0), "MULTIPLY")
    em = nt.nodes.new("ShaderNodeEmission")
    nt.links.new(col, em.inputs["Color"])
    nt.links.new(em.outputs[0], out.inputs[0])
    return m


def inclinometer(layout, tube):
    """A bowed glass tube over its card, within the tube's box, with dark
    reference wires across it.  The ends are kept 0.6 pixel inside the box
    so that the render's soft edge stays inside it too."""
    box = tube["box"]
    rad = tube["half_height"]
    bow = tube["bow"]
    left, right = box["left"] + 0.6, box["right"] - 0.6
    hl = (box["right"] - box["left"]) / 2.0 - rad  # the centre line's half length
    xm = tube["mid_x"]
    _, ym, _ = layout.xy(0, tube["mid_y"])
    reflect = 0.035

    def yc(x):  # scene y of the centre line: the ends stand higher
        u = (x - xm) / hl
        return ym + bow * u * u

    def r_at(x):  # half thickness, rounding off at the ends
        e = max(left + rad - x, x - (right - rad), 0.0)
        return math.sqrt(max(rad * rad - e * e, 0.0))

    caps_l = [left + rad - rad * math.sin(math.pi / 2 * i / 16) for i in range(16, 0, -1)]
    caps_r = [right - rad + rad * math.sin(math.pi / 2 * i / 16) for i in range(1, 17)]
    n_mid = 96
    xs = caps_l + [left + rad + (right - left - 2 * rad) * i / n_mid for i in range(n_mid + 1)] + caps_r
    card = tube_material("tube card", tube["white_colour"], tube["grey_colour"], (xm, ym, hl, bow, rad), reflect)
    # Anticlockwise: along the bottom edge left to right, back along the top.
    outline = [(x, yc(x) - r_at(x)) for x in xs] + [(x, yc(x) + r_at(x)) for x in reversed(xs)]
    pts = []
    for p in outline:
        if not pts or math.hypot(p[0] - pts[-1][0], p[1] - pts[-1][1]) > 1e-4:
            pts.append(p)
    if math.hypot(pts[0][0] - pts[-1][0], pts[0][1] - pts[-1][1]) < 1e-4:
        pts.pop()
    flat_polygon("tube card", pts, [], 0.0, card)
    # The glass: the upper half of a capsule over the card.
    glass = glass_material("tube glass", reflect=0.06, roughness=0.03, grime=0.5)
    k = 24
    verts, faces = [], []
    for x in xs:
        r = r_at(x)
        for j in range(k + 1):
            a = math.pi * j / k
            verts.append((x, yc(x) - r * math.cos(a), 0.3 + r * math.sin(a)))
    for i in range(len(xs) - 1):
        for j in range(k):
            a = i * (k + 1) + j
            b = (i + 1) * (k + 1) + j
            faces.append((a, b, b + 1, a + 1))
    mesh_object("tube glass", verts, faces, [glass])
    # A narrow strip light low in front of the instrument, seen only in
    # reflections: the glint along the tube's lower glass.
    import bpy
    strip = bpy.data.meshes.new("tube glint")
    gx0, gx1 = left + rad * 0.8, right - rad * 0.8
    strip.from_pydata([(gx0, ym - 110, 100), (gx1, ym - 110, 100), (gx1, ym - 88, 100), (gx0, ym - 88, 100)],
                      [], [(0, 1, 2, 3)])
    o = bpy.data.objects.new("tube glint", strip)
    bpy.context.scene.collection.objects.link(o)
    for attr in ("visible_camera", "visible_diffuse", "visible_shadow", "visible_transmission",
                 "visible_volume_scatter"):
        setattr(o, attr, False)
    strip.materials.append(flat_material("tube glint", (255, 255, 255), emission=1.0))
    strip.materials[0].node_tree.nodes["Emission"].inputs["Strength"].default_value = 14.0
    # And the canopy's light, high behind: a softer highlight along the
    # upper glass, broken where the frame crosses it.
    for k, (a0, a1) in enumerate(((gx0, xm - 12.0), (xm - 4.0, gx1))):
        top = bpy.data.meshes.new("tube sheen %d" % k)
        top.from_pydata([(a0, ym + 60, 100), (a1, ym + 60, 100), (a1, ym + 76, 100), (a0, ym + 76, 100)],
                        [], [(0, 1, 2, 3)])
        o = bpy.data.objects.new("tube sheen %d" % k, top)
        bpy.context.scene.collection.objects.link(o)
        for attr in ("visible_camera", "visible_diffuse", "visible_shadow", "visible_transmission",
                     "visible_volume_scatter"):
            setattr(o, attr, False)
        top.materials.append(flat_material("tube sheen %d" % k, (235, 240, 255), emission=1.0))
        top.materials[0].node_tree.nodes["Emission"].inputs["Strength"].default_value = 5.0
    # The reference wires, painted near-black round the glass.
    wire = flat_material("wire", (16, 16, 15), emission=1.0)
    for line in tube["lines"]:
        x0, x1 = line["left"] - 0.35, line["right"] + 0.35  # full tone to the edge pixels
        v, f = [], []
        steps = 12
        for i in range(steps + 1):
            a = math.pi * i / steps
            for x in (x0, x1):
                r = r_at(x) + 0.15
                v.append((x, yc(x) - r * math.cos(a), 0.3 + r * math.sin(a)))
        for i in range(steps):
            f.append((2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2))
        mesh_object("wire", v, f, [wire], smooth=False)


# ----- render and store -----

# The camera every face is photographed with: its colour response (a
# slightly warm white balance) and its sensor's noise, shot noise growing
# with the light plus a floor of read noise. A colour sensor sees each
# channel through its own filter sites, so much of the noise is each
# channel's own, blue the noisiest (the least light reaches its sites) and
# green the quietest (it has twice the sites); demosaicking spreads the
# colour noise over a pixel or two, so it comes in soft blots of colour
# rather than single pixels.
CAMERA_GAIN = (1.02, 1.0, 0.965)
CAMERA_SHOT, CAMERA_READ = 0.0005, 0.000008
CAMERA_COMMON = 0.88                 # the share of the noise alike in the three channels
CAMERA_CHANNEL = (1.0, 0.85, 1.1)   # each channel's own noise, relative


def camera(pixels, rng_, width=None):
    """Applies the camera to premultiplied linear RGBA floats, in place;
    what nothing was rendered on (alpha under the key) stays untouched.
    With `width` the colour noise is spread over neighbouring pixels."""
    gauss = rng_.gauss
    n = len(pixels) // 4
    # Each channel's own noise, unit strength, softened along rows and
    # between rows (a 1-2-1 blur each way, scaled back to unit strength).
    own = [[gauss(0.0, 1.0) for _ in range(n)] for _ in range(3)]
    if width:
        height = n // width
        k = 1.0 / math.sqrt(6.0 / 16.0) ** 2
        for ch in own:
            tmp = ch[:]
            for y in range(height):
                row = y * width
                for x in range(1, width - 1):
                    tmp[row + x] = 0.25 * ch[row + x - 1] + 0.5 * ch[row + x] + 0.25 * ch[row + x + 1]
            for y in range(1, height - 1):
                row = y * width
                for x in range(width):
                    i = row + x
                    ch[i] = k * (0.25 * tmp[i - width] + 0.5 * tmp[i] + 0.25 * tmp[i + width])
    share = math.sqrt(1.0 - CAMERA_COMMON * CAMERA_COMMON)
    for j in range(n):
        i = 4 * j
        a = pixels[i + 3]
        if a < KEY_ALPHA:
            continue
        r, g, b = pixels[i] * CAMERA_GAIN[0], pixels[i + 1] * CAMERA_GAIN[1], pixels[i + 2] * CAMERA_GAIN[2]
        y = max(0.2126 * r + 0.7152 * g + 0.0722 * b, 0.0)
        sigma = math.sqrt(CAMERA_SHOT * y + CAMERA_READ) * a
        common = gauss(0.0, sigma * CAMERA_COMMON)
        pixels[i] = r + common + own[0][j] * sigma * share * CAMERA_CHANNEL[0]
        pixels[i + 1] = g + common + own[1][j] * sigma * share * CAMERA_CHANNEL[1]
        pixels[i + 2] = b + common + own[2][j] * sigma * share * CAMERA_CHANNEL[2]


def finish(layout, args):
    """Renders the scene and writes the bitmap under the storage rule."""
    import array
    import tempfile
    import bpy
    scene = bpy.context.scene
    s = scene.render.image_settings
    s.file_format = "OPEN_EXR"
    s.color_depth = "32"
    s.exr_codec = "ZIP"
    s.color_mode = "RGBA"
    tmp = args.keep or os.path.join(tempfile.mkdtemp(prefix="pelkad-render-"), layout.name + ".exr")
    scene.render.filepath = tmp
    bpy.ops.render.render(write_still=True)
    img = bpy.data.images.load(tmp)
    w, h = img.size
    if (w, h) != (layout.width, layout.height):
        raise SystemExit("%s: rendered %dx%d, expected %dx%d" % (layout.name, w, h, layout.width, layout.height))
    buf = array.array("f", bytes(4 * w * h * 4))
    img.pixels.foreach_get(buf)
    camera(buf, random.Random("%s/camera/%d" % (layout.name, args.seed)))
    rows = keyed_rows(buf, w, h)
    with open(args.out, "wb") as f:
        f.write(encode_bmp(rows, w))
    if not args.keep:
        os.remove(tmp)
        os.rmdir(os.path.dirname(tmp))
