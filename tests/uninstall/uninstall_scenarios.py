"""The uninstall library as an uninstaller meets it, under Wine: uninsthost.exe loads
ozuninst.dll and calls UninstInitialize against the stand-in Conduit Manager (condmgr.dll)
and HotSync Manager (hotsync.exe) in folders of a private prefix. A table of scenarios:
what the command line names, what the folder holds, whether the HotSync Manager runs, what
is registered; and what must follow: the boxes shown, the result, the registration
afterwards, whether the HotSync Manager was asked to quit and started again.

    uninstall_scenarios.py western|japanese
"""

import os
import shutil
import sys

import guitest

CREATOR = "VOZA"
HOTSYNC_TITLE = "HotSync Manager (stand-in)"
NOTICE = ("HotSync Manager", "Le Gestionnaire HotSync est en cours d'exécution, il doit être arrêté.\n")
NO_CONDMGR = ("Erreur", "Impossible de charger CondMgr.dll.")
NO_HOTSYNC = ("Erreur", "Impossible de lancer la HotSync.")
RESTARTED = "start  -r"  # the log line of a HotSync Manager started with " -r"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Scenario:
    def __init__(self, name, command_line, folder, registered=None, running=False, cwd=None, boxes=(),
                 result=0, stays=False, restarted=True):
        self.name = name
        self.command_line = command_line  # uninsthost's whole command line
        self.folder = folder  # the HotSync folder under test, in the prefix
        self.registered = registered  # conduit file registered for the creator first, or None
        self.running = running  # the HotSync Manager runs in `folder` when the library is called
        self.cwd = cwd  # current folder of the uninstaller, a Windows path in the prefix
        self.boxes = boxes  # (caption, text) of each box, in order; each answered with OK
        self.result = result
        self.stays = stays  # the registration is still there afterwards
        self.restarted = restarted  # hotsync.exe of `folder` was started with " -r"


# Folders of the prefix and what each one holds.
FOLDERS = {
    "Palm": ("condmgr", "hotsync"),
    "NoCondMgr": ("hotsync",),
    "Partial": ("condmgr-without-remove", "hotsync"),
    "NoHotSync": ("condmgr",),
    "表": ("condmgr", "hotsync"),
}

WESTERN = [
    Scenario("quoted -c path of a file in C:\\Palm, upper-case registration removed",
             'uninsthost -c"C:\\Palm\\hotsync.exe"', "Palm", registered="OZCONDUIT.DLL"),
    Scenario("another conduit registered for the creator stays",
             'uninsthost -c"C:\\Palm\\hotsync.exe"', "Palm", registered="other.dll", stays=True),
    Scenario("nothing registered: the HotSync Manager is still started again",
             "uninsthost -cC:\\Palm\\", "Palm"),
    Scenario("HotSync Manager running: the notice, the quit message, the restart",
             'uninsthost -c"C:\\Palm\\hotsync.exe"', "Palm", registered="ozconduit.dll", running=True,
             boxes=[NOTICE]),
    Scenario("no -c: the Conduit Manager and the HotSync Manager from the current folder",
             "uninsthost", "Palm", registered="ozconduit.dll", cwd="Palm"),
    Scenario("condmgr.dll missing: the 221 box, -1, nothing started",
             'uninsthost -c"C:\\NoCondMgr\\hotsync.exe"', "NoCondMgr", registered="ozconduit.dll",
             boxes=[NO_CONDMGR], result=-1, stays=True, restarted=False),
    Scenario("condmgr.dll lacking CmRemoveConduitByCreatorID: nothing removed, restarted",
             'uninsthost -c"C:\\Partial\\hotsync.exe"', "Partial", registered="ozconduit.dll", stays=True),
    Scenario("hotsync.exe missing: the 222 box, 0, the registration removed all the same",
             'uninsthost -c"C:\\NoHotSync\\"', "NoHotSync", registered="ozconduit.dll", boxes=[NO_HOTSYNC],
             restarted=False),
    Scenario("a folder longer than the system's paths: refused as a missing condmgr.dll",
             'uninsthost -c"C:\\Palm\\' + "d" * 260 + '\\hotsync.exe"', "Palm", registered="ozconduit.dll",
             boxes=[NO_CONDMGR], result=-1, stays=True, restarted=False),
]

# Code page 932: the second byte of 表 is a backslash. The HotSync folder is C:\表\ and the
# -c path a file in it whose name ends with that character.
JAPANESE = [
    Scenario("double-byte folder and file name in code page 932",
             'uninsthost -c"C:\\表\\表"', "表", registered="ozconduit.dll"),
    Scenario("the notice keeps its accents in code page 932",
             'uninsthost -c"C:\\表\\hotsync.exe"', "表", registered="ozconduit.dll", running=True,
             boxes=[NOTICE]),
]


def prepare(session):
    """The stand-in folders, the uninstaller in C:\\Host, and a Conduit Manager to set
    registrations with (cmtool beside a full condmgr.dll, in C:\\Tools)."""
    bin_dir = guitest.BIN_DIR
    sources = {
        "condmgr": os.path.join(bin_dir, "condmgr.dll"),
        "condmgr-without-remove": os.path.join(bin_dir, "condmgr-without-remove", "condmgr.dll"),
        "hotsync": os.path.join(bin_dir, "hotsync.exe"),
    }
    for folder, contents in FOLDERS.items():
        os.makedirs(session.drive_c(folder))
        for item in contents:
            shutil.copy(sources[item], session.drive_c(folder))
    os.makedirs(session.drive_c("Host"))
    for name in ("uninsthost.exe", "ozuninst.dll"):
        shutil.copy(os.path.join(bin_dir, name), session.drive_c("Host"))
    os.makedirs(session.drive_c("Tools"))
    for name in ("cmtool.exe", "condmgr.dll"):
        shutil.copy(os.path.join(bin_dir, name), session.drive_c("Tools"))


def cmtool(session, *args):
    return session.run(session.drive_c("Tools", "cmtool.exe"), *args)


def log_lines(session, folder):
    path = session.drive_c(folder, "hotsync.log")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as log:
        return log.read().decode("cp932" if folder == "表" else "cp1252").splitlines()


def hotsync_windows(session):
    return [w for w in session.windows() if w["class"] == "KittyHawk"]


def stop_every_hotsync(session):
    if hotsync_windows(session):
        code, _ = session.run(os.path.join(guitest.BIN_DIR, "hotsync.exe"), "--quit-all")
        check(code == 0, "a HotSync Manager does not quit")
    session.until(lambda: not hotsync_windows(session), what="no HotSync Manager window")


def run(session, scenario, index):
    stop_every_hotsync(session)
    cmtool(session, "remove", CREATOR)
    for folder in FOLDERS:
        log = session.drive_c(folder, "hotsync.log")
        if os.path.exists(log):
            os.remove(log)
    if scenario.registered:
        code, out = cmtool(session, "register", CREATOR, scenario.registered, "ZENTRIX", "C:\\Conduits")
        check(code == 0, f"cmtool register: {out}")
    if scenario.running:
        session.start(session.drive_c(scenario.folder, "hotsync.exe"))
        session.find(HOTSYNC_TITLE, "KittyHawk")
        session.until(lambda: log_lines(session, scenario.folder), what="the running HotSync Manager's log")

    cwd = session.drive_c(scenario.cwd) if scenario.cwd else session.drive_c("Host")
    host = session.start(session.drive_c("Host", "uninsthost.exe"), "--command-line", scenario.command_line, cwd=cwd)
    for number, (caption, text) in enumerate(scenario.boxes):
        box = session.message_box(caption)
        session.screenshot(f"{index:02d}-box{number}")
        check(box["text"] == text, f"box text {box['text']!r}, expected {text!r}")
        session.answer(box, "OK")
    code, out = host.wait()
    check(code == 0, f"uninsthost exit status {code}: {host.errors()}")
    check(f"result {scenario.result}" in out.splitlines(), f"uninsthost said {out!r}, expected result {scenario.result}")
    check(not [w for w in session.windows() if w["class"] == "#32770"], "a box is left open")

    code, out = cmtool(session, "show", CREATOR)
    if scenario.stays:
        check(code == 0 and f"file {scenario.registered}" in out.splitlines(), f"registration lost: {out!r}")
    else:
        check(code == 1 and "error -1001" in out, f"registration still there: {out!r}")

    if scenario.restarted:
        session.until(lambda: RESTARTED in log_lines(session, scenario.folder), what="the restart with -r")
    lines = log_lines(session, scenario.folder)
    if scenario.running:
        check(len(lines) >= 2 and lines[1] == "quit", f"no quit request in the log: {lines}")
    if not scenario.restarted:
        check(RESTARTED not in lines, f"the HotSync Manager was started: {lines}")
    for folder in FOLDERS:
        if folder != scenario.folder:
            check(not log_lines(session, folder), f"a HotSync Manager of {folder} was started")


def main():
    which = sys.argv[1]
    scenarios, locale = {"western": (WESTERN, None), "japanese": (JAPANESE, "ja_JP.UTF-8")}[which]
    failures = 0
    with guitest.Session("uninstall-" + which, locale=locale) as session:
        if locale:
            page = session.screen().get("acp")
            check(page == 932, f"Wine runs with code page {page}, not 932")
        prepare(session)
        for index, scenario in enumerate(scenarios):
            try:
                run(session, scenario, index)
                print(f"ok   {scenario.name}")
            except (Failure, guitest.GuiError) as problem:
                failures += 1
                print(f"FAIL {scenario.name}: {problem}")
                session.screenshot(f"{index:02d}-failure")
    print(f"{len(scenarios) - failures} of {len(scenarios)} scenarios passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
