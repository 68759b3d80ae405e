"""ZTXToPicture.exe as a user meets it, under Xvfb and Wine: the registry key made in the
test's own prefix, a folder of picture files on drive D: and an output folder on drive E:
(the prefix's drive letters point at the test's folders, so the trees stay small), the
trees opened and worked with clicks, Ctrl and Shift clicks and a drag, runs watched on the
status line and the progress bar, every message box read and answered, and the files
written compared with what ztxconvert writes for the same pictures."""

import filecmp
import os
import shutil
import struct
import subprocess

import guitest

TITLE = "ORVEN ZENTRIX Image Converter"
KEY = "HKLM\\Software\\Orven\\Orven ZENTRIX Software"
SOURCE, TARGET = 1000, 1008
SEND, JPEG, BMP, CANCEL_RUN, STATUS, COUNT, TARGET_TEXT, REFRESH, PROGRESS, CLOSE = (
    1002, 1003, 1004, 1009, 1011, 1012, 1013, 1014, 1016, 1)
SAMPLES = os.environ["OZ_SAMPLES_DIR"]
NATIVE_BIN = os.environ["OZ_NATIVE_BIN"]
FINISHED = "La cr\u00e9ation des fichiers image est termin\u00e9e."
CANCELLED = "La cr\u00e9ation des fichiers image a \u00e9t\u00e9 annul\u00e9e."
FAILED = ("La cr\u00e9ation des images a \u00e9chou\u00e9. V\u00e9rifiez si : Le lecteur n'est pas pr\u00eat. "
          "Le disque est plein. La protection en \u00e9criture est activ\u00e9e.")
NOTHING = "Aucun fichier n'a \u00e9t\u00e9 s\u00e9lectionn\u00e9."
MISSING_KEY = ("Entr\u00e9es de registre endommag\u00e9es ou manquantes. R\u00e9installez l'application.n.")


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError(f"{what}: {actual!r}, wanted {wanted!r}")


def count_text(n):
    return f"{n} image(s) s\u00e9lectionn\u00e9e(s)."


# The second picture of the runs that scenarios act on while it converts: the converter is at
# it several times as long as the test takes to see the status line name it and click, and it
# is about the largest whose compressed data fit a picture file's 56 chunks.
SLOW_PICTURE = (4000, 3000)
PLAIN_PICTURE = (2400, 1800)


def big_picture(folder, size=PLAIN_PICTURE):
    """A camera picture of `size`, made once per build by the native ztxmake."""
    w, h = size
    path = os.path.join(folder, f"big_{w}x{h}.ZTX")
    if not os.path.exists(path):
        # Scenarios run side by side: each makes its own copy and renames it into place.
        mine = f"{path}.{os.getpid()}"
        xs = bytes(((x * 255) // w) for x in range(w))
        flips = [bytes(v ^ k for v in range(256)) for k in range(256)]
        row = bytearray(3 * w)
        row[0::3] = xs
        with open(mine + ".ppm", "wb") as ppm:
            ppm.write(b"P6\n%d %d\n255\n" % (w, h))
            for y in range(h):
                row[1::3] = bytes([(y * 255) // h]) * w
                row[2::3] = xs.translate(flips[y & 255])
                ppm.write(row)
        subprocess.run([os.path.join(NATIVE_BIN, "ztxmake"), "--time", "2003-04-05T06:07:08", "-o", mine,
                        mine + ".ppm"], check=True)
        os.remove(mine + ".ppm")
        os.replace(mine, path)
    return path


def session(name, locale=None):
    """A session whose drive D: holds the pictures and E: the output."""
    out = os.path.join(guitest.OUT_DIR, name)
    return guitest.Session(name, locale=locale,
                           drives={"d:": os.path.join(out, "photos"), "e:": os.path.join(out, "out")})


class Converter:
    """One session's folders, its key and the program started."""

    def __init__(self, s, values=None, key=True, setup=None, second=PLAIN_PICTURE):
        self.s = s
        self.photos = os.path.join(s.out, "photos")
        self.out = os.path.join(s.out, "out")
        photos = os.path.join(self.photos, "Photos")
        for folder in (photos, os.path.join(photos, "My.Pics"), os.path.join(photos, "Old.ZTX"),
                       os.path.join(self.out, "Out", "Sub")):
            os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(SAMPLES, "chelsea_320x240.ZTX"), os.path.join(photos, "a.ZTX"))
        shutil.copy(big_picture(os.path.dirname(s.out), second), os.path.join(photos, "b.ZTX"))
        shutil.copy(os.path.join(SAMPLES, "coffee_640x480.ZTX"), os.path.join(photos, "c.ZTX"))
        for name in ("notes.txt", os.path.join("Old.ZTX", "readme.txt"), os.path.join("My.Pics", "d.ZTX")):
            shutil.copy(os.path.join(SAMPLES, "chelsea_320x240.ZTX"), os.path.join(photos, name))
        if setup:
            setup(self)
        # The program runs from C:, as installed, with E: as its current drive.
        program = s.drive_c("ztx")
        os.makedirs(program, exist_ok=True)
        for name in ("ZTXToPicture.exe", "ozimage.dll"):
            shutil.copy(os.path.join(guitest.BIN_DIR, name), program)
        if key:
            self.reg("add", KEY, "/f")
        for name, value in (values or {}).items():
            self.reg("add", KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
        self.program = s.start(os.path.join(program, "ZTXToPicture.exe"), cwd=self.out)

    def reg(self, *args):
        return subprocess.run(["wine", "reg", *args], env=self.s.env, capture_output=True, check=True)

    def value(self, name):
        """A value of the key as the program left it, or None."""
        done = subprocess.run(["wine", "reg", "query", KEY, "/v", name], env=self.s.env, capture_output=True)
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1] == "REG_SZ":
                return parts[2] if len(parts) == 3 else ""
        return None

    def window(self, splash_seen=False):
        s = self.s
        main = s.find(TITLE)
        # The start-up picture comes up over the window once it is shown (clicks before
        # then would only take it away) and goes by itself after two seconds.
        if not splash_seen:
            s.find("", "ZTXToPictureSplash")
        s.until(lambda: not [w for w in s.windows() if w["class"] == "ZTXToPictureSplash"],
                what="the start-up picture to go")
        return main

    def items(self, main, cid):
        return self.s.tree(main, cid)["items"]

    def item(self, main, cid, text, depth=None):
        for item in self.items(main, cid):
            if item["text"] == text and (depth is None or item["depth"] == depth):
                return item
        raise AssertionError(f"no item {text!r} in tree {cid}: {[i['text'] for i in self.items(main, cid)]}")

    def selected(self, main, cid):
        return [i["text"] for i in self.items(main, cid) if i["selected"]]

    def click(self, main, cid, text, mods=""):
        self.s.tree_click(main, cid, self.item(main, cid, text)["item"], mods)

    def toggle(self, main, cid, text):
        """Opens or closes a folder with its expand button, as the user does."""
        items = self.items(main, cid)
        item = self.item(main, cid, text)
        left, top, _, bottom = item["rect"]
        # One indent separates a label from its parent's; the button sits in the middle of
        # the indent before the item's icon (16 pixels and a gap of 3).
        parent = [i for i in items[:items.index(item)] if i["depth"] < item["depth"]][-1]
        indent = left - parent["rect"][0]
        self.s.mouse(main, cid, left - 19 - indent // 2, (top + bottom) // 2)

    def outputs(self):
        return sorted(os.listdir(os.path.join(self.out, "Out")))

    def expect_same_as_ztxconvert(self, names, kind="jpg"):
        reference = os.path.join(self.s.out, "reference")
        os.makedirs(reference, exist_ok=True)
        photos = os.path.join(self.photos, "Photos")
        subprocess.run([os.path.join(NATIVE_BIN, "ztxconvert"), "-t", kind, "-j", "1", "-o", reference,
                        *[os.path.join(photos, n) for n in names]], check=True, capture_output=True)
        for name in sorted(os.listdir(reference)):
            mine = os.path.join(self.out, "Out", name)
            if not filecmp.cmp(mine, os.path.join(reference, name), shallow=False):
                raise AssertionError(f"{name} differs from what ztxconvert writes")

    def select_files(self, main, first, last):
        """Click on the first file, Shift+click on the last."""
        self.click(main, SOURCE, first)
        self.click(main, SOURCE, last, "shift")
        self.s.until(lambda: self.selected(main, SOURCE)[-1:] == [last], what="the range")


def status(s, main):
    return s.text(main, STATUS)


def finished_box(s, text, caption="ZENTRIX Converter", shot=None):
    box = s.message_box(caption)
    expect(box["text"], text, "end of run box")
    if shot:
        s.screenshot(shot)
    s.answer(box, 1)


# ---- scenarios ------------------------------------------------------------------------


def three_files_converted():
    """Start-up picture, trees opened along the stored folders, a range of three files
    selected with Shift, the run watched to its end, the About box, closing with Fermer
    saving the folders and the type; under a Cyrillic code page, so the accents must
    come through the wide calls."""
    with session("converter-three", locale="ru_RU.UTF-8") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out", "PictureType": "0"}, second=SLOW_PICTURE)
        splash = s.find("", "ZTXToPictureSplash")
        expect((splash["rect"][2] - splash["rect"][0], splash["rect"][3] - splash["rect"][1]), (387, 297),
               "start-up picture size")
        s.screenshot("start-up-picture")
        main = c.window(splash_seen=True)
        expect(s.checked(main, JPEG) and not s.checked(main, BMP), True, "JPEG set from PictureType 0")
        expect([i["text"] for i in c.items(main, SOURCE) if i["depth"] == 2],
               ["My.Pics", "Old.ZTX", "a.ZTX", "b.ZTX", "c.ZTX"], "D:\\Photos listed: folders first, no .txt")
        expect(c.selected(main, SOURCE), ["Photos"], "FromPath selected")
        expect(c.selected(main, TARGET), ["Out"], "ToPath selected")
        expect(s.text(main, COUNT), count_text(0), "count after start-up")
        expect(s.text(main, TARGET_TEXT), "Dossier des images :  E:\\Out", "destination text")
        expect(s.progress(main, PROGRESS)["visible"], False, "progress bar hidden")
        expect(s.control(main, CANCEL_RUN)["visible"], False, "Annuler hidden")

        c.select_files(main, "a.ZTX", "c.ZTX")
        s.until(lambda: s.text(main, COUNT) == count_text(3), what="three selected")
        s.screenshot("trees-open")

        s.click(main, SEND)
        s.until(lambda: "b.ZTX" in status(s, main), what="the second file")
        expect(status(s, main), "Envoi du fichier  D:\\Photos\\b.ZTX  vers  E:\\Out.", "status line")
        bar = s.progress(main, PROGRESS)
        expect((bar["low"], bar["high"], bar["pos"], bar["visible"]), (1, 4, 3, True), "progress on the second")
        expect(s.control(main, CANCEL_RUN)["visible"], True, "Annuler shown")
        s.screenshot("run-under-way")
        finished_box(s, FINISHED, shot="run-finished")
        expect(status(s, main), " ", "status line after the run")
        expect(s.progress(main, PROGRESS)["visible"], False, "progress bar hidden again")
        expect(c.outputs(), ["Sub", "a.JPG", "b.JPG", "c.JPG"], "files written")
        c.expect_same_as_ztxconvert(["a.ZTX", "b.ZTX", "c.ZTX"])

        s.syscommand(main, 16)
        about = s.find("\u00c0 propos de ORVEN ZENTRIX Image Converter")
        expect(s.text(about, 1), "OK", "About box button")
        s.screenshot("about-box")
        s.key(about, "escape")
        s.gone(about)

        s.click(main, CLOSE)
        code, _ = c.program.wait()
        expect((c.value("FromPath"), c.value("ToPath"), c.value("PictureType")), ("D:\\Photos", "E:\\Out", "0"),
               "settings after Fermer")


def cancel_during_second():
    """Annuler while the second of three converts: the second is finished, the third is
    not started."""
    with session("converter-cancel") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out"}, second=SLOW_PICTURE)
        main = c.window()
        c.select_files(main, "a.ZTX", "c.ZTX")
        s.click(main, SEND)
        s.until(lambda: "b.ZTX" in status(s, main), what="the second file")
        s.click(main, CANCEL_RUN)
        finished_box(s, CANCELLED)
        expect(c.outputs(), ["Sub", "a.JPG", "b.JPG"], "files written")
        expect(c.selected(main, SOURCE), ["a.ZTX", "b.ZTX", "c.ZTX"], "selection kept through the run")
        expect(s.find(TITLE)["hwnd"], main["hwnd"], "the window still open")


def corrupt_second():
    def cut_last_chunk(c):
        path = os.path.join(c.photos, "Photos", "b.ZTX")
        data = bytearray(open(path, "rb").read())
        chunks = struct.unpack_from("<H", data, 0)[0]
        struct.pack_into("<H", data, 0, chunks - 1)  # the chunks no longer add up to the picture
        open(path, "wb").write(bytes(data))

    with session("converter-corrupt") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out"}, setup=cut_last_chunk)
        main = c.window()
        c.select_files(main, "a.ZTX", "c.ZTX")
        s.click(main, SEND)
        finished_box(s, FAILED, "Erreur de conversion de ZENTRIX Converter")
        expect(c.outputs(), ["Sub", "a.JPG"], "files written")


def deleted_second():
    """The worker's own box for the deleted file holds the run: while it waits, Send To,
    Fermer, Escape and clicks in the trees do nothing."""
    with session("converter-deleted") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out"})
        main = c.window()
        c.select_files(main, "a.ZTX", "c.ZTX")
        os.remove(os.path.join(c.photos, "Photos", "b.ZTX"))
        s.click(main, SEND)
        box = s.message_box("ZTXToPicture")
        expect(box["text"], "Erreur lors de l'ouverture de  D:\\Photos\\b.ZTX.", "the worker's own box")
        s.click(main, SEND)
        s.click(main, CLOSE)
        s.key(main, "escape")
        c.click(main, SOURCE, "a.ZTX")
        s.click(main, SEND)  # once more: the messages before it have all been handled
        expect(len([w for w in s.windows() if w["title"] in ("ZENTRIX Converter", "Erreur de conversion de ZENTRIX Converter")]),
               0, "no box of the window's while the run is under way")
        expect(c.selected(main, SOURCE), ["a.ZTX", "b.ZTX", "c.ZTX"], "the trees locked")
        expect(s.find(TITLE)["hwnd"], main["hwnd"], "the window still open")
        s.answer(box, 1)
        finished_box(s, FAILED, "Erreur de conversion de ZENTRIX Converter")
        expect(c.outputs(), ["Sub", "a.JPG"], "files written")


def mixed_selection_without_destination():
    """Ctrl+clicks gather a folder, a picture inside another folder and two pictures; a
    press on a selected item followed by a drag keeps them all. With no destination the
    pictures go to the root of the current drive."""
    with session("converter-mixed") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Gone"})
        main = c.window()
        expect(c.selected(main, TARGET), [], "missing ToPath selects nothing")
        expect(s.text(main, TARGET_TEXT), "Dossier des images :   ", "destination text without a folder")
        c.toggle(main, SOURCE, "My.Pics")
        s.until(lambda: [i for i in c.items(main, SOURCE) if i["text"] == "d.ZTX"], what="My.Pics opened")
        c.click(main, SOURCE, "d.ZTX")
        c.click(main, SOURCE, "a.ZTX", "ctrl")
        c.click(main, SOURCE, "Old.ZTX", "ctrl")  # a folder: counted by its name, not a picture file
        c.click(main, SOURCE, "c.ZTX", "ctrl")
        c.click(main, SOURCE, "Old.ZTX", "ctrl")  # taken out again
        c.click(main, SOURCE, "My.Pics", "ctrl")
        s.until(lambda: s.text(main, COUNT) == count_text(3), what="three pictures counted")
        # Pressing on a selected item and dragging it keeps the selection.
        a = c.item(main, SOURCE, "a.ZTX")
        x, y = a["rect"][0] + 5, (a["rect"][1] + a["rect"][3]) // 2
        s.drag(main, SOURCE, (x, y), (x + 40, y + 30))
        expect(c.selected(main, SOURCE), ["My.Pics", "d.ZTX", "a.ZTX", "c.ZTX"], "selection after the drag")
        s.click(main, SEND)
        finished_box(s, FINISHED)
        expect(sorted(n for n in os.listdir(c.out) if n.endswith(".JPG")), ["a.JPG", "c.JPG", "d.JPG"],
               "pictures in the root of E:")


def nothing_selected_and_key_missing():
    with session("converter-nothing") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out"})
        main = c.window()
        s.click(main, SEND)
        box = s.message_box("Erreur de conversion de ZENTRIX Converter")
        expect(box["text"], NOTHING, "nothing selected")
        s.answer(box, 1)
        c.reg("delete", KEY, "/f")
        s.click(main, REFRESH)  # the key gone: the window closes without a word
        code, _ = c.program.wait()
    with session("converter-no-key", locale="ja_JP.UTF-8") as s:
        c = Converter(s, key=False)
        box = s.message_box("ZENTRIX Converter")
        expect(box["text"], MISSING_KEY, "key missing at start")
        s.screenshot("key-missing")
        s.answer(box, 1)
        c.program.wait()


def picture_types():
    with session("converter-bmp") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out", "PictureType": "1"})
        main = c.window()
        expect((s.checked(main, JPEG), s.checked(main, BMP)), (False, True), "BMP from PictureType 1")
        c.click(main, SOURCE, "a.ZTX")
        s.until(lambda: s.text(main, COUNT) == count_text(1), what="one selected")
        s.click(main, SEND)
        finished_box(s, FINISHED)
        expect(c.outputs(), ["Sub", "a.BMP"], "a BMP file")
        c.expect_same_as_ztxconvert(["a.ZTX"], "bmp")
    with session("converter-type7") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out", "PictureType": "7"})
        main = c.window()
        expect((s.checked(main, JPEG), s.checked(main, BMP)), (False, False), "neither from PictureType 7")
        c.click(main, SOURCE, "a.ZTX")
        s.until(lambda: s.text(main, COUNT) == count_text(1), what="one selected")
        s.click(main, SEND)
        finished_box(s, FINISHED)
        expect(c.outputs(), ["Sub", "a.JPG"], "neither button: JPEG")


def dotted_folder_and_escape():
    """A first selected folder named My.Pics is kept as its parent; Escape saves nothing."""
    with session("converter-escape") as s:
        c = Converter(s, {"FromPath": "D:\\Photos", "ToPath": "E:\\Out", "PictureType": "0"})
        main = c.window()
        c.click(main, SOURCE, "My.Pics")
        s.click(main, REFRESH)
        s.until(lambda: c.value("FromPath") == "D:\\Photos", what="FromPath saved at the refresh")
        # Arrow keys move the selection but, as the count is only told of mouse changes,
        # leave the count text as it was.
        c.click(main, SOURCE, "a.ZTX")
        s.until(lambda: s.text(main, COUNT) == count_text(1), what="one selected")
        s.sendkey(main, "down", "shift")
        s.until(lambda: c.selected(main, SOURCE) == ["a.ZTX", "b.ZTX"], what="Shift+Down")
        s.sendkey(main, "down")
        s.until(lambda: c.selected(main, SOURCE) == ["c.ZTX"], what="Down")
        expect(s.text(main, COUNT), count_text(1), "count after the arrow keys")
        # BMP chosen, then Actualiser: the buttons show the type of the last exchange again.
        s.click(main, BMP)
        s.until(lambda: s.checked(main, BMP), what="BMP chosen")
        s.click(main, REFRESH)
        s.until(lambda: s.checked(main, JPEG) and not s.checked(main, BMP), what="JPEG back after Actualiser")
        # The destination tree selects one item only, whatever the keys held.
        c.click(main, TARGET, "Out")
        c.click(main, TARGET, "Sub", "ctrl")
        s.until(lambda: c.selected(main, TARGET) == ["Sub"], what="Ctrl+click in a single-selection tree")
        c.click(main, TARGET, "Out", "shift")
        s.until(lambda: c.selected(main, TARGET) == ["Out"], what="Shift+click in a single-selection tree")
        c.click(main, TARGET, "Sub")
        s.until(lambda: s.text(main, TARGET_TEXT) == "Dossier des images :  E:\\Out\\Sub", what="new destination")
        s.click(main, BMP)
        s.sendkey(main, "escape")
        c.program.wait()
        expect((c.value("ToPath"), c.value("PictureType")), ("E:\\Out", "0"), "nothing saved by Escape")


if __name__ == "__main__":
    guitest.main({
        "three_files_converted": three_files_converted,
        "cancel_during_second": cancel_during_second,
        "corrupt_second": corrupt_second,
        "deleted_second": deleted_second,
        "mixed_selection_without_destination": mixed_selection_without_destination,
        "nothing_selected_and_key_missing": nothing_selected_and_key_missing,
        "picture_types": picture_types,
        "dotted_folder_and_escape": dotted_folder_and_escape,
    })
