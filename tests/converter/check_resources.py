#!/usr/bin/python3
"""Checks the resources built into ZTXToPicture.exe against the window's tables: the main
window's and the About box's dialog templates (every control's number, kind, text,
position, size and the styles that matter), the string table, the version strings and the
sizes of the icon and bitmaps. Reads the program file itself, so what ships is checked.
    check_resources.py ZTXToPicture.exe
"""
import struct
import sys

RT_ICON, RT_BITMAP, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION = 3, 2, 5, 6, 14, 16

WS_VISIBLE, WS_GROUP, WS_TABSTOP, WS_BORDER = 0x10000000, 0x00020000, 0x00010000, 0x00800000
WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_POPUP = 0x00C00000, 0x00080000, 0x00020000, 0x80000000
WS_EX_APPWINDOW = 0x00040000
BS_DEFPUSHBUTTON, BS_GROUPBOX, BS_AUTORADIOBUTTON, BS_BITMAP = 0x1, 0x7, 0x9, 0x80
TVS_TREE = 0x1 | 0x2 | 0x4 | 0x20  # buttons, lines, lines at the root, selection always shown
BUTTON, STATIC = 0x80, 0x82

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: {got!r}, expected {expected!r}")


def resources(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rva = struct.unpack_from("<I", data, dirs + 2 * 8)[0]
    table = pe + 24 + optional
    for i in range(sections):
        va, raw_size, raw = struct.unpack_from("<III", data, table + 40 * i + 12)
        if va <= rva < va + max(raw_size, 1):
            base = raw + (rva - va)
            delta = va - raw
            break
    else:
        raise SystemExit("no resource section")
    found = {}

    def walk(offset, path):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + ids):
            name, child = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            if child & 0x80000000:
                walk(child & 0x7FFFFFFF, path + [name])
            else:
                drva, size = struct.unpack_from("<II", data, base + child)
                found[tuple(path[:2])] = data[drva - delta:drva - delta + size]

    walk(0, [])
    return found


def sz(body, at):
    end = at
    while body[end:end + 2] != b"\0\0":
        end += 2
    return body[at:end].decode("utf-16le"), end + 2


def sz_or_ord(body, at):
    if body[at:at + 2] == b"\xff\xff":
        return struct.unpack_from("<H", body, at + 2)[0], at + 4
    if body[at:at + 2] == b"\0\0":
        return "", at + 2
    return sz(body, at)


def dialog(body):
    ver, sig, _, exstyle, style, count, x, y, cx, cy = struct.unpack_from("<HHIIIHhhhh", body, 0)
    assert (ver, sig) == (1, 0xFFFF), "a DIALOGEX template"
    at = 26
    menu, at = sz_or_ord(body, at)
    cls, at = sz_or_ord(body, at)
    title, at = sz(body, at)
    points, weight, italic, charset = struct.unpack_from("<HHBB", body, at)
    face, at = sz(body, at + 6)
    controls = []
    for _ in range(count):
        at = (at + 3) & ~3
        _, cexstyle, cstyle, x0, y0, w, h, cid = struct.unpack_from("<IIIhhhhi", body, at)
        at += 24
        kind, at = sz_or_ord(body, at)
        text, at = sz_or_ord(body, at)
        extra = struct.unpack_from("<H", body, at)[0]
        at += 2 + extra
        # A class goes in by number or by name, in any case: "BUTTON" is 0x80.
        kind = {BUTTON: "BUTTON", STATIC: "STATIC"}.get(kind, kind)
        controls.append(dict(id=cid & 0xFFFF, kind=kind.upper(), text=text, rect=(x0, y0, w, h), style=cstyle))
    return dict(style=style, exstyle=exstyle, size=(cx, cy), title=title, font=(points, face), controls=controls)


def check_dialog(name, got, title, size, style, exstyle, expected):
    check(f"{name} title", got["title"], title)
    check(f"{name} size", got["size"], size)
    check(f"{name} font", got["font"], (8, "MS Sans Serif"))
    check(f"{name} styles", got["style"] & style, style)
    check(f"{name} extended styles", got["exstyle"] & exstyle, exstyle)
    check(f"{name} control count", len(got["controls"]), len(expected))
    for control, (cid, kind, text, rect, on, off) in zip(got["controls"], expected):
        label = f"{name} control {cid} {text!r}"
        check(f"{label} number", control["id"], cid)
        check(f"{label} kind", control["kind"], {BUTTON: "BUTTON", STATIC: "STATIC"}.get(kind, kind).upper())
        check(f"{label} text", control["text"], text)
        check(f"{label} place", control["rect"][:len(rect)], rect)
        check(f"{label} styles set", control["style"] & on, on)
        check(f"{label} styles clear", control["style"] & off, 0)


def main(exe):
    res = resources(exe)
    tree = "SysTreeView32"
    main_window = [
        (1005, STATIC, "Des images ZENTRIX :", (12, 8, 141, 12), WS_VISIBLE, 0),
        (1000, tree, "", (12, 21, 155, 164), TVS_TREE | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0),
        (1012, STATIC, "", (12, 189, 155, 10), WS_VISIBLE, 0),
        (1006, STATIC, "Aux photos :", (242, 8, 149, 12), WS_VISIBLE, 0),
        (1008, tree, "", (239, 21, 155, 164), TVS_TREE | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0),
        (1013, STATIC, "", (239, 189, 155, 10), WS_VISIBLE, 0),
        (0xFFFF, BUTTON, "Type de photo", (173, 17, 60, 70), BS_GROUPBOX | WS_VISIBLE, 0),
        (1003, BUTTON, "JPEG", (182, 31, 34, 10), BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 0),
        (1004, BUTTON, "BMP", (182, 47, 31, 10), BS_AUTORADIOBUTTON | WS_VISIBLE, WS_GROUP),
        (1002, BUTTON, "Send To --->", (181, 66, 45, 16), BS_BITMAP | WS_VISIBLE, 0xF & ~0),
        (1014, BUTTON, "Actualiser", (181, 92, 45, 16), WS_VISIBLE, 0xF),
        (1017, BUTTON, "Button2", (179, 188, 50, 14), 0, WS_VISIBLE),
        (1010, BUTTON, "État", (12, 207, 384, 42), BS_GROUPBOX | WS_VISIBLE, 0),
        (1011, STATIC, "", (16, 218, 374, 9), WS_VISIBLE, 0),
        (1016, "msctls_progress32", "", (16, 235, 328, 10), 0, WS_VISIBLE),
        (1009, BUTTON, "Annuler", (347, 231, 45, 14), 0, WS_VISIBLE),
        (1, BUTTON, "Fermer", (178, 253, 50, 14), BS_DEFPUSHBUTTON | WS_VISIBLE, 0),
    ]
    converter = dialog(res[(RT_DIALOG, 102)])
    check_dialog("template 102", converter, "ORVEN ZENTRIX Image Converter", (406, 275),
                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_APPWINDOW, main_window)
    about = dialog(res[(RT_DIALOG, 100)])
    about_text = about["controls"][2]["text"] if len(about["controls"]) > 2 else ""
    check_dialog("template 100", about, "À propos de ORVEN ZENTRIX Image Converter", (251, 55),
                 WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, [
                     (0xFFFF, STATIC, 128, (11, 17), 0x3 | WS_VISIBLE, 0),  # SS_ICON showing icon 128, its own size
                     (0xFFFF, STATIC, "ORVEN ZENTRIX Image Converter Version 1.1.0000", (33, 10, 168, 8), WS_VISIBLE, 0),
                     (0xFFFF, STATIC, about_text, (33, 25, 146, 8), WS_VISIBLE, 0),
                     (1, BUTTON, "OK", (206, 7, 38, 14), BS_DEFPUSHBUTTON | WS_VISIBLE, 0),
                 ])
    check("About box second line", bool(about_text), True)

    strings = {}
    for (kind, block), body in res.items():
        if kind != RT_STRING:
            continue
        at = 0
        for k in range(16):
            length = struct.unpack_from("<H", body, at)[0]
            if length:
                strings[(block - 1) * 16 + k] = body[at + 2:at + 2 + 2 * length].decode("utf-16le")
            at += 2 + 2 * length
    expected_strings = {
        101: "&À propos de ORVEN ZENTRIX Image Converter...",
        102: "Envoi du fichier  %s  vers  %s.",
        103: "Fermer", 104: "Annuler", 106: "Des images ZENTRIX :", 107: "Aux photos :", 108: "Type de photo",
        109: "État",
        110: "La création des fichiers image est terminée.",
        111: "La création des fichiers image a été annulée.",
        112: "Erreur lors de l'ouverture de  %s.",
        113: "%d image(s) sélectionnée(s).",
        114: "Dossier des images :  %s",
        115: "Aucun fichier n'a été sélectionné.",
        116: "La création des images a échoué. Vérifiez si : Le lecteur n'est pas prêt. Le disque est plein. "
             "La protection en écriture est activée.",
        117: "Erreur de conversion de ZENTRIX Converter",
        118: "ZENTRIX Converter",
        119: "Annulation...",
        120: "Erreur lors de la lecture de  %s",
        121: "Entrées de registre endommagées ou manquantes. Réinstallez l'application.n.",
    }
    check("string table", strings, expected_strings)

    version = res[(RT_VERSION, 1)]
    values = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFilename", "ProductName",
                "ProductVersion", "LegalCopyright", "Comments", "LegalTrademarks", "PrivateBuild", "SpecialBuild"):
        at = version.find(key.encode("utf-16le") + b"\0\0")
        if at < 0:
            continue
        # A String block: length, value length (characters), type, key, padding, value.
        _, value_length, _ = struct.unpack_from("<HHH", version, at - 6)
        at = (at + 2 * len(key) + 2 + 3) & ~3
        values[key] = version[at:at + 2 * value_length].decode("utf-16le").rstrip("\0")
    check("version strings", values, {
        "CompanyName": "", "FileDescription": "ZENTRIX Converter Application", "FileVersion": "1.1.0000",
        "InternalName": "ZTXToPicture", "OriginalFilename": "ZTXToPicture.EXE",
        "ProductName": "Zentrix Converter  Application", "ProductVersion": "1.1.0000"})
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", version, fixed + 8)
    check("file version numbers", (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF), (1, 1, 0, 0))

    check("icon 128", (RT_GROUP_ICON, 128) in res, True)
    for number, size, bits in ((131, (39, 18), 4), (132, (387, 297), 24)):
        header = res.get((RT_BITMAP, number), b"\0" * 40)
        _, w, h, _, bpp = struct.unpack_from("<IiiHH", header, 0)
        check(f"bitmap {number}", ((w, abs(h)), bpp), (size, bits))

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
