"""The harness and the driver, tried on ozguiselftest.exe (a small dialog on the winui layer):
finding windows by titles outside ASCII under a Cyrillic code page, reading and working every
kind of control, message boxes, the folder picker, a tree view, a progress bar, and a
handler's failure reaching the program instead of the system."""

import guitest

TITLE = "\u00c9preuve \u2014 \u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430"
GREETING = "Caf\u00e9, Gr\u00fc\u00dfe, \u041f\u0440\u0438\u0432\u0435\u0442"
PICKER_TITLE = "Choisir le dossier des \u00e9preuves"
NAME, CHECK, ONE, TWO, MESSAGE, FOLDER, THROW, RESULT, TREE, PROGRESS = range(1002, 1012)


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError(f"{what}: {actual!r}, wanted {wanted!r}")


def controls_and_message_box():
    with guitest.Session("selftest-controls", locale="ru_RU.UTF-8") as s:
        expect(s.screen()["acp"], 1251, "ANSI code page under the Russian locale")
        program = s.start("ozguiselftest.exe")
        dialog = s.find(TITLE)
        expect(s.text(dialog, 1001), GREETING, "text from the string table")
        expect(s.checked(dialog, ONE), True, "radio One")
        expect(s.control(dialog, NAME)["focused"], True, "focus in the edit box")
        s.screenshot("dialog")

        s.click(dialog, MESSAGE)
        box = s.message_box("Question \u00e9tape")
        expect(box["text"], "Continuer \u00e0 l'\u00e9tape suivante ?", "message text")
        expect(sorted(box["buttons"].values()), [1, 2], "message buttons OK and Cancel")
        s.screenshot("message-box")
        s.answer(box, 2)
        s.until(lambda: s.text(dialog, RESULT) == "answer Cancel", what="the answer")

        s.type(dialog, NAME, "Zo\u00eb \u0416")
        s.click(dialog, CHECK)
        s.click(dialog, TWO)
        s.until(lambda: s.checked(dialog, TWO) and s.checked(dialog, CHECK), what="the marks")
        expect(s.checked(dialog, ONE), False, "radio One after Two")
        s.key(dialog, "enter")
        code, out = program.wait()
        expect((code, out), (0, "name Zo\u00eb \u0416\nchecked 1\nchoice 1\n"), "values on OK")


def folder_picker_tree_and_progress():
    with guitest.Session("selftest-picker") as s:
        program = s.start("ozguiselftest.exe")
        dialog = s.find(TITLE)

        tree = s.tree(dialog, TREE)
        expect([i["text"] for i in tree["items"]], ["Premi\u00e8re", "Deuxi\u00e8me"], "tree items")
        second = tree["items"][1]
        s.tree_click(dialog, TREE, second["item"])
        s.until(lambda: s.tree(dialog, TREE)["caret"] == second["item"], what="the clicked item")
        expect([i["selected"] for i in s.tree(dialog, TREE)["items"]], [False, True], "selection")
        s.tree_expand(dialog, TREE, tree["items"][0]["item"])
        s.until(lambda: len(s.tree(dialog, TREE)["items"]) == 3, what="the expanded item")
        expect(s.progress(dialog, PROGRESS), {"pos": 40, "low": 0, "high": 100, "visible": True}, "progress")

        s.type(dialog, NAME, "C:\\windows\\")
        s.press(dialog, FOLDER)
        picker = s.folder_picker(PICKER_TITLE)
        s.until(lambda: s.picker_selection(picker)[-1:] == ["windows"], what="the starting folder")
        s.screenshot("folder-picker")
        s.cancel_folder(picker)
        s.until(lambda: s.text(dialog, RESULT) == "folder none", what="the cancelled picker")

        s.press(dialog, FOLDER)
        picker = s.folder_picker(PICKER_TITLE)
        s.choose_folder(picker, "C:\\users")
        s.until(lambda: s.text(dialog, RESULT).lower() == "folder c:\\users", what="the chosen folder")

        s.key(dialog, "escape")
        code, _ = program.wait()
        expect(code, 1, "exit code after Escape")


def handler_failure_reaches_the_program():
    with guitest.Session("selftest-failure") as s:
        program = s.start("ozguiselftest.exe")
        dialog = s.find(TITLE)
        s.press(dialog, THROW)
        code, out = program.wait()
        expect((code, out), (3, "failure thrown by a handler\n"), "a handler's exception")


if __name__ == "__main__":
    guitest.main(
        {
            "controls_and_message_box": controls_and_message_box,
            "folder_picker_tree_and_progress": folder_picker_tree_and_progress,
            "handler_failure_reaches_the_program": handler_failure_reaches_the_program,
        }
    )
