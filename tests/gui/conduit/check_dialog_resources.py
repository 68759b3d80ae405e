"""The dialog templates and pictures built into ozconduit.dll, read back out of the DLL
(wrestool) and checked against the conduit's layout tables: every control with its number,
kind, position and size in dialog units, nothing else in a template, every control inside
the group box that holds it, no two controls on top of each other, the disabled actions,
the default buttons; and the four action pictures, 48 x 24 pixels in 16 colours, each a
real drawing and each different.

    check_dialog_resources.py OZCONDUIT.DLL
"""

import struct
import subprocess
import sys

DS_SETFONT, WS_DISABLED, ES_AUTOHSCROLL = 0x40, 0x08000000, 0x80
# (kind, id, x, y, width, height); None where the table leaves the size to the template.
TEMPLATES = {
    129: ((300, 210), [
        ("group", 1013, 9, 12, 155, 29),
        ("radio", 1001, 22, 25, None, None),
        ("radio", 1002, 91, 25, None, None),
        ("group", 1015, 7, 61, 283, 79),
        ("edit", 1010, 22, 74, 258, 14),
        ("radio", 1034, 22, 95, None, None),
        ("radio", 1035, 22, 108, None, None),
        ("radio", 1036, 22, 122, None, None),
        ("push", 1005, 138, 120, 50, 14),
        ("group", 1014, 7, 152, 283, 50),
        ("check", 1009, 22, 163, None, None),
        ("check", 1033, 22, 180, None, None),
        ("default", 1, 222, 7, None, None),
        ("push", 1006, 223, 24, None, None),
        ("push", 1004, 223, 41, None, None),
    ]),
    133: ((312, 141), [
        ("group", 403, 8, 8, 235, 124),
        ("radio", 404, 62, 34, None, None),
        ("radio", 405, 62, 54, None, None),
        ("radio", 406, 62, 80, None, None),
        ("radio", 407, 62, 112, None, None),
        ("picture", 129, 18, 31, None, None),
        ("picture", 130, 18, 57, None, None),
        ("picture", 132, 18, 83, None, None),
        ("picture", 131, 18, 109, None, None),
        ("check", 411, 251, 68, None, None),
        ("default", 1, 253, 10, None, None),
        ("push", 2, 253, 30, None, None),
        ("push", 1000, 253, 118, None, None),
    ]),
    135: ((226, 106), [
        ("centred text", 1017, 11, 14, 203, 8),
        ("centred text", 1018, 11, 27, 203, 8),
        ("centred text", 1019, 11, 40, 203, 8),
        ("centred text", 1020, 11, 53, 203, 8),
        ("default", 1, 88, 79, None, None),
    ]),
}
GROUPS = {1013: [1001, 1002], 1015: [1010, 1034, 1035, 1036, 1005], 1014: [1009, 1033],
          403: [404, 405, 406, 407, 129, 130, 131, 132]}
DISABLED = {133: {404, 405}}
# A 48 x 24 picture is about 32 x 15 dialog units in the templates' 8-point font.
PICTURE_SIZE = (32, 15)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def resource(dll, kind, number):
    return subprocess.run(["wrestool", "-x", "--raw", "-t", str(kind), "-n", str(number), dll],
                          check=True, stdout=subprocess.PIPE).stdout


def name_or_number(data, at):
    first, = struct.unpack_from("<H", data, at)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def kind_of(cls, style):
    if isinstance(cls, str):  # a class named rather than given by its atom
        cls = {"button": 0x80, "edit": 0x81, "static": 0x82}.get(cls.lower(), cls)
    if cls == 0x80:  # button
        return {0: "push", 1: "default", 2: "check", 3: "check", 4: "radio", 7: "group", 9: "radio"}.get(style & 0xF)
    if cls == 0x81:
        return "edit"
    if cls == 0x82:
        if (style & 0x1F) == 0x0E:
            return "picture"
        if (style & 0x1F) == 0x01:
            return "centred text"
    return None


def parse_dialog(data):
    version, signature = struct.unpack_from("<HH", data, 0)
    check((version, signature) == (1, 0xFFFF), "an extended dialog template")
    _, _, style, count, _, _, width, height = struct.unpack_from("<IIIHhhhh", data, 4)
    at = 26
    _, at = name_or_number(data, at)  # menu
    _, at = name_or_number(data, at)  # class
    _, at = name_or_number(data, at)  # title
    if style & DS_SETFONT:
        at += 6
        _, at = name_or_number(data, at)
    controls = []
    for _ in range(count):
        at = (at + 3) & ~3
        _, _, cstyle, x, y, cx, cy, cid = struct.unpack_from("<IIIhhhhI", data, at)
        at += 24
        cls, at = name_or_number(data, at)
        title, at = name_or_number(data, at)
        extra, = struct.unpack_from("<H", data, at)
        at += 2 + extra
        controls.append({"kind": kind_of(cls, cstyle), "id": cid if cid != 0xFFFF else -1, "x": x, "y": y,
                         "w": cx, "h": cy, "style": cstyle, "title": title})
    return (width, height), controls


def inside(inner, outer):
    return (outer["x"] <= inner["x"] and outer["y"] <= inner["y"] and
            inner["x"] + inner["w"] <= outer["x"] + outer["w"] and inner["y"] + inner["h"] <= outer["y"] + outer["h"])


def overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def check_template(dll, number):
    size, wanted = TEMPLATES[number]
    actual_size, controls = parse_dialog(resource(dll, 5, number))
    check(actual_size == size, f"template {number}: size {actual_size}, wanted {size}")
    by_id = {}
    for control in controls:
        if control["kind"] == "picture":
            check(control["title"] == control["id"], f"template {number}: picture control {control['id']} shows "
                                                     f"bitmap {control['title']}")
            control["w"], control["h"] = PICTURE_SIZE
        by_id[control["id"]] = control
    check(sorted(by_id) == sorted(c[1] for c in wanted) and len(controls) == len(wanted),
          f"template {number}: controls {sorted(c['id'] for c in controls)}")
    for kind, cid, x, y, w, h in wanted:
        control = by_id.get(cid)
        if control is None:
            continue
        got = (control["kind"], control["x"], control["y"])
        check(got == (kind, x, y), f"template {number}, control {cid}: {got}, wanted {(kind, x, y)}")
        if w is not None:
            check((control["w"], control["h"]) == (w, h),
                  f"template {number}, control {cid}: size {(control['w'], control['h'])}, wanted {(w, h)}")
        disabled = bool(control["style"] & WS_DISABLED)
        check(disabled == (cid in DISABLED.get(number, ())), f"template {number}, control {cid}: disabled {disabled}")
        check(control["x"] + control["w"] <= size[0] and control["y"] + control["h"] <= size[1],
              f"template {number}, control {cid} reaches outside the dialog")
    if number == 129:
        check(by_id[1010]["style"] & ES_AUTOHSCROLL, "edit box 1010 scrolls sideways")
    for group, members in GROUPS.items():
        if group in by_id:
            for member in members:
                check(inside(by_id[member], by_id[group]), f"template {number}: {member} outside group box {group}")
    plain = [c for c in controls if c["kind"] != "group"]
    for i, a in enumerate(plain):
        for b in plain[i + 1:]:
            check(not overlap(a, b), f"template {number}: controls {a['id']} and {b['id']} overlap")


def check_pictures(dll):
    pixels_seen = set()
    for number in (129, 130, 131, 132):
        data = resource(dll, 2, number)
        _, width, height, _, bits, compression, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", data, 0)
        check((width, abs(height), bits, compression) == (48, 24, 4, 0),
              f"picture {number}: {width} x {height}, {bits} bits, compression {compression}")
        colours = used or 16
        pixels = data[40 + 4 * colours:]
        indexes = {byte >> 4 for byte in pixels} | {byte & 15 for byte in pixels}
        check(len(indexes) >= 4, f"picture {number} has only {len(indexes)} colours: not a drawing")
        check(pixels not in pixels_seen, f"picture {number} is the same as another")
        pixels_seen.add(pixels)


def main():
    dll = sys.argv[1]
    for number in TEMPLATES:
        check_template(dll, number)
    check_pictures(dll)
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("PASS the templates and pictures of", dll)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
