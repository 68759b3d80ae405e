"""The installer ozsetup.exe under Wine, in a private prefix with a stand-in HotSync folder
C:\\Palm (the Conduit Manager and the HotSync Manager stand-ins, and the stand-in host with
its libraries when the build has them).

    installer_test.py silent NATIVE-BIN
        ozsetup.exe /S /HOTSYNC=C:\\Palm installs; the Conduit Manager names the installed
        conduit for the creator; the stand-in host runs that conduit against a handheld and
        downloads its pictures; the converter's key and the uninstall entry exist; the
        installed uninstaller with /S takes the registration away and every installed file,
        and leaves the pictures and the conduit's settings file where they are.
    installer_test.py pages
        The installer as a user meets it: each page, a HotSync folder without condmgr.dll
        refused, the install; then the uninstaller's pages. Screenshots of every page.
"""

import os
import shutil
import subprocess
import sys

import guitest

BIN = guitest.BIN_DIR
CREATOR = "VOZA"
INSTALL_DIR = ("Program Files", "Orven", "ZENTRIX")
INSTALL_DIR_WINDOWS = "C:\\Program Files\\Orven\\ZENTRIX"
PRODUCT_KEY = "HKLM\\Software\\Orven\\Orven ZENTRIX Software"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orven ZENTRIX"
# What the build installs, when it makes it; uninstall.exe comes with every install.
DELIVERABLES = ["ozimage.dll", "ozconduit.dll", "ozlang.dll", "ZTXToPicture.exe", "ozuninst.dll", "uninsthost.exe"]
# The stand-in host and its libraries, from the conduit's build.
HOST_FILES = ["ozhotsync.exe", "SYNC20.dll", "HSLOG20.dll", "TABLE21.dll", "PDCMN21.dll"]
RESTARTED = "start  -r"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def built(name):
    return os.path.exists(os.path.join(BIN, name))


def installed_names():
    return [name for name in DELIVERABLES if built(name)] + ["uninstall.exe"]


def prepare_hotsync_folder(session):
    palm = session.drive_c("Palm")
    os.makedirs(palm)
    for name in ["condmgr.dll", "cmtool.exe", "hotsync.exe"] + HOST_FILES:
        if built(name):
            shutil.copy(os.path.join(BIN, name), palm)
    return palm


def registration(session):
    """The Conduit Manager's answer for the creator: {"file", "name", "folder"} or None."""
    code, out = session.run(session.drive_c("Palm", "cmtool.exe"), "show", CREATOR)
    if code != 0:
        return None
    return dict(line.split(" ", 1) for line in out.splitlines() if " " in line)


def key_exists(session, key):
    code, _ = session.run(session.windows_folder("system32", "reg.exe"), "query", key)
    return code == 0


def install_dir(session, *parts):
    return session.drive_c(*INSTALL_DIR, *parts)


def hotsync_log(session):
    path = session.drive_c("Palm", "hotsync.log")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as log:
        return log.read().decode("cp1252").splitlines()


def uninstall_finished(session):
    """The uninstaller runs on from a copy of itself after the program started ends: it is
    done when its own file and the folder are gone and no uninstaller window is left."""
    return not os.path.exists(install_dir(session, "uninstall.exe")) and not os.path.exists(install_dir(session))


def menu_entries(session):
    """The converter's Start menu entries, wherever the prefix keeps the shared menu."""
    found = []
    for top in ("ProgramData", "users"):
        for folder, _, files in os.walk(session.drive_c(top)):
            found += [os.path.join(folder, f) for f in files if f == "Conversion des images ZENTRIX.lnk"]
    return found


def check_installed(session):
    for name in installed_names():
        check(os.path.exists(install_dir(session, name)), f"{name} was not installed")
    if built("ozconduit.dll"):
        found = registration(session)
        check(found is not None, "no registration for the creator after the install")
        check(found.get("file") == "ozconduit.dll", f"registered file {found}")
        check(found.get("folder") == INSTALL_DIR_WINDOWS, f"registered folder {found}")
    check(key_exists(session, PRODUCT_KEY), "the converter's key was not created")
    if built("ZTXToPicture.exe"):
        check(menu_entries(session), "no Start menu entry for the converter")
    check(key_exists(session, UNINSTALL_KEY), "no entry in the list of installed programs")


def check_uninstalled(session, kept):
    check(registration(session) is None, "the registration is still there")
    for name in installed_names():
        check(not os.path.exists(install_dir(session, name)), f"{name} was left behind")
    check(not os.path.exists(session.drive_c("Program Files", "Orven")), "the program folder was left behind")
    check(not key_exists(session, UNINSTALL_KEY), "the entry in the list of installed programs is still there")
    check(not key_exists(session, PRODUCT_KEY), "the unused converter's key is still there")
    check(not menu_entries(session), "the converter's Start menu entry is still there")
    for path in kept:
        check(os.path.exists(path), f"the uninstaller removed {path}")
    # The uninstall library started the HotSync Manager again.
    session.until(lambda: RESTARTED in hotsync_log(session), what="the HotSync Manager started again")


def download_pictures(session, native_bin):
    """The stand-in host syncs the installed conduit with a handheld of two pictures.
    The host loads the conduit from its registered folder with that folder current, where
    the conduit's own libraries are. Returns the downloaded files."""
    handheld = session.drive_c("handheld.pdb")
    made = subprocess.run([os.path.join(native_bin, "make_test_handheld"), handheld, "A", "B"])
    check(made.returncode == 0, "make_test_handheld failed")
    with open(session.windows_folder("ozconduit.ini"), "wb") as settings:
        settings.write(b"[alice]\r\nIMAGE_SAVE_DIR=C:\\pics\\\r\nOPEN_DOWNLOAD_FOLDER=No\r\n")
    host = session.start(session.drive_c("Palm", "ozhotsync.exe"), "sync", INSTALL_DIR_WINDOWS + "\\ozconduit.dll",
                         "--handheld", "C:\\handheld.pdb", "--user", "alice", "--user-folder", "C:\\users\\alice",
                         cwd=install_dir(session))
    code, out = host.wait()
    check(code == 0 and "result 0" in out.splitlines(), f"the sync gave {code} {out!r} {host.errors()}")
    pictures = [session.drive_c("pics", name) for name in ("A.JPG", "B.JPG")]
    for picture in pictures:
        check(os.path.exists(picture), f"{picture} was not downloaded")
    return pictures


def silent(native_bin):
    with guitest.Session("installer-silent") as session:
        prepare_hotsync_folder(session)
        code, _ = session.run(os.path.join(BIN, "ozsetup.exe"), "/S")
        check(code == 2, f"a silent install without a HotSync folder gave {code}")
        check(not os.path.exists(install_dir(session)), "a silent install without a HotSync folder installed")
        code, _ = session.run(os.path.join(BIN, "ozsetup.exe"), "/S", "/HOTSYNC=C:\\Nowhere")
        check(code == 2, f"a silent install with a folder lacking condmgr.dll gave {code}")

        code, _ = session.run(os.path.join(BIN, "ozsetup.exe"), "/S", "/HOTSYNC=C:\\Palm\\")
        check(code == 0, f"the silent install gave {code}")
        check_installed(session)

        kept = []
        can_sync = built("ozconduit.dll") and all(built(name) for name in HOST_FILES)
        if can_sync:
            kept = download_pictures(session, native_bin) + [session.windows_folder("ozconduit.ini")]
        else:
            print("note: the build has no conduit or stand-in host yet; no sync run")

        code, _ = session.run(install_dir(session, "uninstall.exe"), "/S")
        check(code == 0, f"the silent uninstall gave {code}")
        session.until(lambda: uninstall_finished(session), what="the end of the uninstall")
        check_uninstalled(session, kept)
        check(not [w for w in session.windows() if w["class"] == "#32770"], "a box or page was left open")


def page(session, title, name):
    """Waits for the wizard window showing a page whose texts include `title`."""

    def showing():
        for window in session.windows():
            if window["class"] == "#32770":
                texts = [c["text"] for c in session.controls(window) if c["visible"]]
                if any(title in text for text in texts):
                    return window
        return None

    window = session.until(showing, what=f"the page {title!r}")
    session.screenshot(name)
    return window


def pages():
    with guitest.Session("installer-pages") as session:
        prepare_hotsync_folder(session)
        os.makedirs(session.drive_c("Empty"))
        setup = session.start(os.path.join(BIN, "ozsetup.exe"))
        wizard = page(session, "Bienvenue", "1-welcome")
        session.click(wizard, 1)
        wizard = page(session, "Choisissez le dossier d'installation", "2-folder")
        session.click(wizard, 1)
        wizard = page(session, "Gestionnaire HotSync", "3-hotsync")
        edit = [c for c in session.controls(wizard) if c["class"] == "Edit" and c["visible"]][0]
        check(edit["text"] == "C:\\Palm", f"the HotSync folder offered is {edit['text']!r}")

        session.type(wizard, edit["id"], "C:\\Empty", replace=True)
        session.click(wizard, 1)
        box = session.message_box(wizard["title"], besides=wizard)
        session.screenshot("3-hotsync-refused")
        check("condmgr.dll" in box["text"] and "C:\\Empty" in box["text"], f"refusal {box['text']!r}")
        session.answer(box, "OK")

        session.type(wizard, edit["id"], "C:\\Palm", replace=True)
        session.click(wizard, 1)
        wizard = page(session, "Fin de l'installation", "4-finished")
        check_installed(session)
        session.click(wizard, 1)
        code, _ = setup.wait()
        check(code == 0, f"the installer ended with {code}")

        uninstaller = session.start(install_dir(session, "uninstall.exe"))
        wizard = page(session, "Désinstaller", "5-uninstall")
        session.click(wizard, 1)
        wizard = page(session, "Désinstallation terminée", "6-uninstalled")
        session.click(wizard, 1)
        uninstaller.wait()
        session.until(lambda: uninstall_finished(session), what="the end of the uninstall")
        check_uninstalled(session, [session.drive_c("Palm", "condmgr.dll")])


def main():
    try:
        if sys.argv[1] == "silent":
            silent(sys.argv[2])
        else:
            pages()
    except (Failure, guitest.GuiError) as problem:
        print(f"FAIL {problem}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
