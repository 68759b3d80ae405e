"""The conduit's configuration dialogs as the HotSync user meets them: ozhotsync.exe calls
ConfigureConduit or CfgConduit of ozconduit.dll under Wine, the test finds the dialogs by
their titles, reads and works their controls, and checks what the host prints of its
record afterwards and what the settings file (ozconduit.ini in the prefix's Windows folder)
holds. Screenshots of the three dialogs, the folder picker and the folder message go to
the build folder.

    test_conduit_dialogs.py [TEST...]
"""

import os

import guitest

ACTION_TITLE = "Change HOTSYNC Action"
SETTINGS_TITLE = "Advanced ZENTRIX Actions"
ABOUT_TITLE = "About ZENTRIX"
PICKER_TITLE = "Select Directory to Save ZENTRIX Pictures"
USER = "Ann"
USER_FOLDER = "C:\\users\\Ann"
PALM_FOLDER = "C:\\users\\Ann\\ZENTRIX\\"
BRAND_FOLDER = "C:\\ORVEN Pictures\\ZENTRIX\\Ann\\"

# What each control says once its dialog is open: the language library's texts.
ACTION_TEXTS = {
    403: "HOTSYNC Action for ORVEN ZENTRIX Camera",
    404: "Synchronize the files",
    405: "Desktop overwrites handheld",
    406: "&Handheld overwrites Desktop",
    407: "Do &Nothing",
    411: "Set As D&efault",
    1: "OK",
    2: "Cancel",
    1000: "Advanced",
}
SETTINGS_TEXTS = {
    1001: "&JPEG (*.jpg)",
    1002: "Bit&map (*.bmp)",
    1013: "Save Pictures As :",
    1014: "After HOTSYNC operation:",
    1015: "Save Pictures Here:",
    1009: "De&lete Pictures off PDA",
    1: "&Done",
    1006: "D&efault",
    1004: "&About",
    1005: "&Browse",
    1033: "Open Picture folder after HOTSYNC",
    1034: "ORVEN Pictures Folder",
    1035: "Palm User Directory",
    1036: "User Specified",
}


def conduit_dll():
    return os.path.abspath(os.path.join(guitest.BIN_DIR, "ozconduit.dll"))


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError(f"{what}: {actual!r}, wanted {wanted!r}")


def host_lines(program):
    """The host's output as {"result": R, "kind": K, ...} once it has ended."""
    code, out = program.wait()
    expect(code, 0, "host exit status (" + program.errors().strip() + ")")
    return {name: int(value) for name, value in (line.split(" ", 1) for line in out.split("\n") if line)}


def cfg(s, *extra, user=USER, folder=USER_FOLDER):
    return s.start("ozhotsync.exe", "cfg", conduit_dll(), "--user", user, "--user-folder", folder, *extra)


def settings_file(s):
    return s.windows_folder("ozconduit.ini")


def write_settings(s, text, encoding="ascii"):
    with open(settings_file(s), "wb") as f:
        f.write(text.replace("\n", "\r\n").encode(encoding))


def read_settings(s, encoding="ascii"):
    path = settings_file(s)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().decode(encoding).replace("\r\n", "\n")


def check_texts(s, dialog, texts):
    for cid, text in texts.items():
        expect(s.text(dialog, cid), text, f"text of control {cid}")


def open_settings(s, *extra, **user):
    """cfg with the action dialog open and its settings dialog opened by "Advanced"."""
    host = cfg(s, *extra, **user)
    action = s.find(ACTION_TITLE)
    s.click(action, 1000)
    return host, action, s.find(SETTINGS_TITLE)


def escape(s, dialog):
    """Escape until the dialog is gone: a key that arrives while the dialog is still taking
    the focus back from a closed one may be lost, as it may for a user."""

    def closed():
        try:
            s.key(dialog, "escape")
        except guitest.GuiError:
            pass  # closed already
        try:
            return s.gone(dialog, timeout=5)
        except guitest.GuiError:
            return False

    s.until(closed, what="the dialog closed by Escape")


def close_all(s, host, action, settings=None):
    if settings is not None:
        escape(s, settings)
    escape(s, action)
    return host_lines(host)


# ---- the host's records ------------------------------------------------------------------


def argument_codes_show_no_dialog():
    cases = [  # (arguments, result): the first failing test decides, no dialog is shown
        (["--no-record"], 0x1074),
        (["--no-record", "--size", "351", "--type", "1"], 0x1074),
        (["--no-size"], 0x1078),
        (["--no-size", "--type", "1"], 0x1078),
        (["--size", "351"], 0x107A),
        (["--size", "353", "--version", "2"], 0x107A),
        (["--size", "351", "--type", "1"], 0x107A),
        (["--type", "1"], 0x1079),
        (["--type", "1", "--version", "0"], 0x1079),
        (["--version", "2"], 0x107B),
    ]
    with guitest.Session("conduit-arguments") as s:
        for args, result in cases:
            lines = host_lines(cfg(s, *args))
            expect(lines, {"result": result, "action": 2, "chosen": -1, "kind": -1}, f"cfg {' '.join(args)}")
        expect([w for w in s.windows() if w["title"] == ACTION_TITLE], [], "dialogs left open")


def configure_action_2_ok():
    with guitest.Session("conduit-configure-ok") as s:
        host = s.start("ozhotsync.exe", "configure", conduit_dll(), "--action", "2")
        dialog = s.find(ACTION_TITLE)
        check_texts(s, dialog, ACTION_TEXTS)
        s.until(lambda: s.checked(dialog, 406), what="the preselected action")
        states = {c["id"]: c for c in s.controls(dialog)}
        expect([states[i]["enabled"] for i in (404, 405, 406, 407)], [False, False, True, True], "enabled actions")
        expect([states[i].get("checked") for i in (404, 405, 406, 407, 411)], [0, 0, 1, 0, 0], "marks")
        expect(states[406]["focused"], True, "focus on the marked action")
        expect(states[1]["style"] & 0xF, 1, "OK is the default button")
        s.screenshot("action-dialog")
        s.click(dialog, 1)
        expect(host_lines(host), {"result": 0, "kind": 2, "action": 2}, "configure after OK")


def cfg_do_nothing_as_default():
    with guitest.Session("conduit-cfg-nothing") as s:
        host = cfg(s, "--action", "2")
        dialog = s.find(ACTION_TITLE)
        s.click(dialog, 407)
        s.click(dialog, 411)
        s.until(lambda: s.checked(dialog, 407) and s.checked(dialog, 411), what="the marks")
        expect(s.checked(dialog, 406), False, "406 after 407")
        s.click(dialog, 1)
        expect(host_lines(host), {"result": 0, "action": 6, "chosen": 6, "kind": 1}, "cfg after OK")


def cancel_leaves_the_record():
    with guitest.Session("conduit-cancel") as s:
        host = s.start("ozhotsync.exe", "configure", conduit_dll(), "--action", "3")
        dialog = s.find(ACTION_TITLE)
        s.until(lambda: s.checked(dialog, 405), what="desktop overwrites handheld shown")
        s.key(dialog, "escape")
        expect(host_lines(host), {"result": -1, "kind": 0, "action": 3}, "configure after Escape")

        host = cfg(s, "--action", "3")
        dialog = s.find(ACTION_TITLE)
        s.until(lambda: s.checked(dialog, 407), what="do nothing preselected")
        s.click(dialog, 406)
        s.click(dialog, 2)
        expect(host_lines(host), {"result": -1, "action": 3, "chosen": -1, "kind": -1}, "cfg after Cancel")


# ---- the settings dialog -------------------------------------------------------------------


def palm_folder_apart_from_case():
    with guitest.Session("conduit-palm-folder") as s:
        write_settings(s, f"[{USER}]\nIMAGE_SAVE_DIR=c:\\USERS\\ann\\zentrix\\\nIMAGE_TYPE=jpg\n")
        host, action, settings = open_settings(s)
        check_texts(s, settings, SETTINGS_TEXTS)
        expect(s.text(settings, 1010), "c:\\USERS\\ann\\zentrix\\", "folder text")
        expect([s.checked(settings, i) for i in (1034, 1035, 1036)], [False, True, False], "folder choice")
        expect(s.enabled(settings, 1005), False, "Browse")
        expect([s.checked(settings, i) for i in (1001, 1002, 1009, 1033)], [False, True, False, True], "the rest")
        s.screenshot("settings-dialog")
        close_all(s, host, action, settings)


def typing_and_the_folder_picker():
    with guitest.Session("conduit-typing") as s:
        host, action, settings = open_settings(s)
        expect(s.checked(settings, 1034), True, "brand folder chosen at first")
        expect(s.text(settings, 1010), BRAND_FOLDER, "brand folder text")
        s.type(settings, 1010, "C:\\windows\\", replace=True)
        s.until(lambda: s.checked(settings, 1036), what="User Specified after typing")
        expect(s.text(settings, 1010), "C:\\windows\\", "the typed text, in order")
        expect([s.checked(settings, 1034), s.enabled(settings, 1005)], [False, True], "brand off, Browse on")

        s.click(settings, 1005)
        picker = s.folder_picker(PICKER_TITLE)
        s.until(lambda: s.picker_selection(picker)[-1:] == ["windows"], what="the picker at the current folder")
        s.screenshot("folder-picker")
        s.cancel_folder(picker)
        expect(s.text(settings, 1010), "C:\\windows\\", "folder text after cancelling the picker")

        s.click(settings, 1005)
        picker = s.folder_picker(PICKER_TITLE)
        s.choose_folder(picker, "C:\\users")
        s.until(lambda: s.text(settings, 1010).lower() == "c:\\users\\", what="the chosen folder with a backslash")

        s.click(settings, 1035)
        s.until(lambda: s.text(settings, 1010) == PALM_FOLDER, what="the Palm folder")
        expect(s.enabled(settings, 1005), False, "Browse after Palm User Directory")
        close_all(s, host, action, settings)
        expect(read_settings(s), None, "settings file after Escape")


def default_then_escape_writes_nothing():
    with guitest.Session("conduit-default-escape") as s:
        saved = (
            f"[{USER}]\nIMAGE_SAVE_DIR=C:\\users\\\nIMAGE_TYPE=BMP\nDELETE_IMAGE_AFTER_DOWNLOAD=Yes\n"
            "OPEN_DOWNLOAD_FOLDER=No\nFOLDER_CHOICE=USER_SPEC_FOLDER\n"
        )
        write_settings(s, saved)
        host, action, settings = open_settings(s)
        expect([s.checked(settings, i) for i in (1002, 1009, 1033, 1036)], [True, True, False, True], "saved values")
        s.click(settings, 1006)
        s.until(lambda: s.checked(settings, 1001), what="JPEG after Default")
        expect(
            [s.checked(settings, i) for i in (1001, 1002, 1009, 1033, 1034, 1036)],
            [True, False, False, True, True, False],
            "the defaults",
        )
        expect([s.text(settings, 1010), s.enabled(settings, 1005)], [BRAND_FOLDER, False], "folder after Default")
        close_all(s, host, action, settings)
        expect(read_settings(s), saved.replace("\r\n", "\n"), "settings file after Default and Escape")
        expect(os.path.exists(s.drive_c("ORVEN Pictures")), False, "brand folder made by Default")


def done_with_an_invalid_folder():
    with guitest.Session("conduit-invalid-folder") as s:
        host, action, settings = open_settings(s)
        typed = "C:\\windows\\win.ini\\pictures\\"  # a file in the middle: no folder can be made
        s.type(settings, 1010, typed, replace=True)
        s.click(settings, 1)
        box = s.message_box("Error")
        expect(box["text"], "Invalid Directory!", "message text")
        expect(list(box["buttons"].values()), [1], "a single OK button")
        s.screenshot("invalid-directory")
        s.answer(box, 1)
        expect(s.text(settings, 1010), typed, "the user's text, kept")
        expect(s.find(SETTINGS_TITLE, timeout=5)["hwnd"], settings["hwnd"], "the dialog stays open")
        close_all(s, host, action, settings)
        settings_text = read_settings(s) or ""
        expect("win.ini\\pictures" in settings_text, False, "invalid folder written")


def done_creates_missing_parents():
    with guitest.Session("conduit-done") as s:
        host, action, settings = open_settings(s)
        s.type(settings, 1010, "C:\\Pictures\\2026\\summer", replace=True)
        s.click(settings, 1002)
        s.click(settings, 1009)
        s.click(settings, 1033)
        s.until(lambda: s.checked(settings, 1009) and not s.checked(settings, 1033), what="the check boxes")
        s.click(settings, 1)
        s.gone(settings)
        expect(os.path.isdir(s.drive_c("Pictures", "2026", "summer")), True, "the new folder and its parents")
        expect(
            read_settings(s),
            f"[{USER}]\nIMAGE_SAVE_DIR=C:\\Pictures\\2026\\summer\\\nIMAGE_TYPE=BMP\n"
            "DELETE_IMAGE_AFTER_DOWNLOAD=Yes\nFOLDER_CHOICE=USER_SPEC_FOLDER\nOPEN_DOWNLOAD_FOLDER=No\n",
            "settings file after Done, in its order",
        )
        s.click(action, 1)
        expect(host_lines(host), {"result": 0, "action": 2, "chosen": 2, "kind": 2}, "cfg after OK")


def about_box():
    with guitest.Session("conduit-about") as s:
        host, action, settings = open_settings(s)
        s.click(settings, 1004)
        about = s.find(ABOUT_TITLE)
        lines = [s.text(about, i) for i in (1017, 1018, 1019, 1020)]
        expect(lines[:3], ["ORVEN ZENTRIX Camera", "Palm HOTSYNC Conduit", "Version 3.2.0000"], "About lines")
        expect(bool(lines[3]), True, "notice line")
        expect(s.text(about, 1), "OK", "About button")
        s.screenshot("about-box")
        s.key(about, "enter")
        s.gone(about)
        close_all(s, host, action, settings)


# ---- texts outside ASCII -------------------------------------------------------------------


def folders_under_a_cyrillic_code_page():
    user, folder = "\u041f\u0451\u0442\u0440", "C:\\users\\\u041f\u0451\u0442\u0440"
    with guitest.Session("conduit-cyrillic", locale="ru_RU.UTF-8") as s:
        expect(s.screen()["acp"], 1251, "ANSI code page")
        host, action, settings = open_settings(s, user=user, folder=folder)
        expect(s.text(settings, 1010), f"C:\\ORVEN Pictures\\ZENTRIX\\{user}\\", "brand folder with the user's name")
        s.click(settings, 1035)
        s.until(lambda: s.text(settings, 1010) == folder + "\\ZENTRIX\\", what="the Palm folder in Cyrillic")

        s.type(settings, 1010, "C:\\\u5199\u771f\\", replace=True)  # not in the code page
        s.click(settings, 1)
        box = s.message_box("Error")
        s.answer(box, 1)

        typed = "C:\\\u0424\u043e\u0442\u043e\\\u041b\u0435\u0442\u043e\\"
        s.type(settings, 1010, typed, replace=True)
        s.until(lambda: s.text(settings, 1010) == typed, what="the Cyrillic folder typed")
        s.screenshot("settings-cyrillic")
        s.click(settings, 1)
        s.gone(settings)
        expect(os.path.isdir(s.drive_c("\u0424\u043e\u0442\u043e", "\u041b\u0435\u0442\u043e")), True, "new folder")
        text = read_settings(s, encoding="cp1251")
        expect(f"[{user}]\nIMAGE_SAVE_DIR={typed}\n" in text, True, "section and folder in the code page")
        close_all(s, host, action)


TESTS = {
    f.__name__: f
    for f in (
        argument_codes_show_no_dialog,
        configure_action_2_ok,
        cfg_do_nothing_as_default,
        cancel_leaves_the_record,
        palm_folder_apart_from_case,
        typing_and_the_folder_picker,
        default_then_escape_writes_nothing,
        done_with_an_invalid_folder,
        done_creates_missing_parents,
        about_box,
        folders_under_a_cyrillic_code_page,
    )
}

if __name__ == "__main__":
    guitest.main(TESTS)
