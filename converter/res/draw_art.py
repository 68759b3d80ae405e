#!/usr/bin/python3
"""Draws the converter's icon and bitmaps: program.ico (16, 32 and 48 pixels, 32 bits
with an AND mask, the form every Windows loads), send_to.bmp (39 x 18, 16 colours, on
the 3-D greys that the button replaces by the system's own) and splash.bmp (387 x 297,
24 bits). Run it again after a change and commit what it writes:
    /usr/bin/python3 converter/res/draw_art.py
"""
import os
import struct

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = "/usr/share/fonts/truetype/dejavu/"


def font(name, size):
    return ImageFont.truetype(FONTS + name, size)


def camera(size):
    """The program's picture: a camera with a large lens in front of a photo."""
    s = size * 8  # drawn large, then scaled down for smooth edges
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 32.0
    # a photo behind, tilted by its offset
    d.rounded_rectangle([14 * u, 1 * u, 31 * u, 15 * u], radius=1.2 * u, fill=(250, 250, 245, 255),
                        outline=(90, 90, 90, 255), width=int(0.8 * u))
    d.rectangle([15.5 * u, 2.5 * u, 29.5 * u, 11 * u], fill=(92, 160, 222, 255))
    d.polygon([(15.5 * u, 11 * u), (20 * u, 6 * u), (23.5 * u, 9 * u), (26 * u, 7 * u), (29.5 * u, 11 * u)],
              fill=(70, 140, 70, 255))
    d.ellipse([25.5 * u, 3.2 * u, 28 * u, 5.7 * u], fill=(255, 214, 60, 255))
    # the camera body
    d.rounded_rectangle([1 * u, 10 * u, 27 * u, 29 * u], radius=3 * u, fill=(52, 62, 78, 255),
                        outline=(20, 24, 32, 255), width=int(1.0 * u))
    d.rounded_rectangle([4 * u, 7.5 * u, 11 * u, 11 * u], radius=1 * u, fill=(52, 62, 78, 255),
                        outline=(20, 24, 32, 255), width=int(0.8 * u))
    d.rectangle([2 * u, 13.5 * u, 26 * u, 15 * u], fill=(200, 40, 40, 255))
    d.rounded_rectangle([20.5 * u, 11.5 * u, 25 * u, 13 * u], radius=0.5 * u, fill=(235, 235, 200, 255))
    # the lens: rings from dark to light, and a highlight
    cx, cy = 14 * u, 20.5 * u
    for r, colour in ((7.6, (18, 20, 26)), (6.6, (150, 156, 168)), (5.4, (28, 32, 44)), (4.2, (38, 78, 140)),
                      (2.6, (20, 40, 90))):
        d.ellipse([cx - r * u, cy - r * u, cx + r * u, cy + r * u], fill=colour + (255,))
    d.ellipse([cx - 3.2 * u, cy - 3.6 * u, cx - 0.8 * u, cy - 1.4 * u], fill=(210, 230, 255, 230))
    return img.resize((size, size), Image.LANCZOS)


def ico_entry(img):
    """One icon image as a DIB: BITMAPINFOHEADER, 32-bit colour rows bottom up, AND mask."""
    w, h = img.size
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    px = img.load()
    colour = bytearray()
    mask = bytearray()
    mask_row = ((w + 31) // 32) * 4
    for y in range(h - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(w):
            r, g, b, a = px[x, y]
            colour += bytes((b, g, r, a))
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_ico(path, images):
    entries = [ico_entry(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, data in zip(images, entries):
        w, h = img.size
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(entries))


# The 16 colours of the standard palette, in their usual order.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]


def write_bmp4(path, img):
    """A 4-bit BMP with the standard palette; every pixel must be one of its colours."""
    w, h = img.size
    px = img.load()
    row = ((w * 4 + 31) // 32) * 4
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray(row)
        for x in range(w):
            index = VGA.index(px[x, y][:3])
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels)


def send_to():
    """A small photo with a bold arrow to the right, on the button's face grey."""
    face, shadow, white, black = VGA[7], VGA[8], VGA[15], VGA[0]
    img = Image.new("RGB", (39, 18), face)
    d = ImageDraw.Draw(img)
    # the photo: white card, dark frame, sky, hill and sun
    d.rectangle([2, 3, 14, 14], fill=white, outline=black)
    d.rectangle([4, 5, 12, 10], fill=VGA[14])
    d.polygon([(4, 10), (7, 7), (9, 9), (10, 8), (12, 10)], fill=VGA[2])
    d.point([(11, 6)], fill=VGA[11])
    d.line([(15, 4), (15, 15), (3, 15)], fill=shadow)
    # the arrow: a shaft and a head, navy with a lighter edge
    d.rectangle([18, 7, 29, 10], fill=VGA[4])
    d.polygon([(28, 2), (36, 8), (36, 9), (28, 15)], fill=VGA[4])
    d.line([(18, 7), (28, 7)], fill=VGA[12])
    d.line([(28, 3), (34, 8)], fill=VGA[12])
    d.line([(18, 11), (28, 11)], fill=shadow)
    d.line([(29, 15), (36, 10)], fill=shadow)
    return img


def splash():
    w, h = 387, 297
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            t = y / (h - 1)
            v = x / (w - 1)
            px[x, y] = (int(14 + 20 * t + 10 * v), int(36 + 40 * t + 18 * v), int(74 + 70 * t + 20 * v))
    d = ImageDraw.Draw(img)
    # soft light behind the picture
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse([180, 20, 400, 220], fill=110)
    glow = glow.filter(ImageFilter.GaussianBlur(40))
    img = Image.composite(Image.new("RGB", (w, h), (120, 170, 230)), img, glow)
    d = ImageDraw.Draw(img)
    # three photos fanned out, and the camera in front of them
    for i, (angle, colour) in enumerate(((-14, (225, 160, 70)), (-4, (90, 170, 110)), (8, (92, 150, 220)))):
        card = Image.new("RGBA", (120, 96), (0, 0, 0, 0))
        c = ImageDraw.Draw(card)
        c.rectangle([0, 0, 119, 95], fill=(250, 250, 246, 255), outline=(60, 60, 60, 255))
        c.rectangle([7, 7, 112, 74], fill=colour + (255,))
        c.polygon([(7, 74), (40, 40), (62, 60), (80, 46), (112, 74)], fill=(40, 90, 50, 255))
        c.ellipse([88, 14, 102, 28], fill=(255, 226, 110, 255))
        card = card.rotate(angle, resample=Image.BICUBIC, expand=True)
        shadow = Image.new("RGBA", card.size, (0, 0, 0, 0))
        shadow.putalpha(card.split()[3].point(lambda a: a // 3))
        img.paste((0, 0, 0), (214 + 4 + i * 22, 28 + 6 + i * 8), shadow)
        img.paste(card, (214 + i * 22, 28 + i * 8), card)
    cam = camera(128)
    img.paste(cam, (190, 110), cam)
    d = ImageDraw.Draw(img)
    d.text((22, 34), "ORVEN", font=font("DejaVuSans-Bold.ttf", 20), fill=(190, 215, 245))
    d.text((20, 56), "ZENTRIX", font=font("DejaVuSans-Bold.ttf", 38), fill=(255, 255, 255))
    d.text((22, 102), "Image Converter", font=font("DejaVuSans.ttf", 19), fill=(230, 238, 250))
    d.line([(22, 132), (178, 132)], fill=(230, 70, 60), width=3)
    d.text((22, 142), "Version 1.1.0000", font=font("DejaVuSans.ttf", 12), fill=(200, 215, 235))
    d.text((22, 240), "Des images ZENTRIX", font=font("DejaVuSans.ttf", 12), fill=(200, 215, 235))
    d.text((22, 256), "aux photos JPEG et BMP", font=font("DejaVuSans.ttf", 12), fill=(200, 215, 235))
    d.rectangle([0, 0, w - 1, h - 1], outline=(8, 16, 34))
    return img


if __name__ == "__main__":
    write_ico(os.path.join(HERE, "program.ico"), [camera(48), camera(32), camera(16)])
    write_bmp4(os.path.join(HERE, "send_to.bmp"), send_to())
    splash().save(os.path.join(HERE, "splash.bmp"))
    # Larger views of the small pictures, for looking at them; not used by the build.
    if os.environ.get("OZ_ART_PREVIEW"):
        preview = os.environ["OZ_ART_PREVIEW"]
        camera(48).resize((192, 192), Image.NEAREST).save(os.path.join(preview, "icon48.png"))
        camera(16).resize((128, 128), Image.NEAREST).save(os.path.join(preview, "icon16.png"))
        send_to().resize((39 * 8, 18 * 8), Image.NEAREST).save(os.path.join(preview, "send_to.png"))
