"""The menu entry: valid for desktop-file-validate with no warning or error
(hints are allowed, save the one that two main categories draw), named by
the application id, launching the installed program with the icon of the
same name, and in exactly one of the menu's main categories, so that it
shows once in the menu."""

import re

import pytest

import packaging_steps as steps

# The freedesktop.org menu's main categories: a menu shows an entry under
# each one it names, so an entry names exactly one.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game", "Graphics",
                   "Network", "Office", "Science", "Settings", "System", "Utility"}

RUSSIAN = object()  # a value that must be Russian text


@pytest.fixture(scope="module")
def entry_file(named_by_app_id):
    return named_by_app_id(".desktop", "desktop entry")


@pytest.fixture(scope="module")
def validation(entry_file):
    """desktop-file-validate's exit status and report."""
    done = steps.run(["desktop-file-validate", entry_file], check=False)
    return done.returncode, done.stdout + done.stderr


@pytest.fixture(scope="module")
def entry(entry_file, desktop_entry):
    return desktop_entry(entry_file)


def test_validator_reports_no_warning_or_error(validation):
    status, report = validation
    assert status == 0, f"desktop-file-validate rejects the file:\n{report}"
    assert not re.search(r": (error|warning): ", report), \
        f"desktop-file-validate reports warnings or errors:\n{report}"


@pytest.mark.parametrize("key, want", [
    ("Type", "Application"),
    ("Exec", "qot2009"),
    ("Icon", "{app_id}"),
    ("Terminal", "false"),
    ("StartupWMClass", "qot2009"),
    ("Categories", "Education;Math;"),
    ("Name", RUSSIAN),
    ("Name[ru]", RUSSIAN),
    ("GenericName", RUSSIAN),
    ("GenericName[ru]", RUSSIAN),
    ("Comment", RUSSIAN),
    ("Comment[ru]", RUSSIAN),
])
def test_entry_value(entry, app_id, key, want):
    got = entry.get(key)
    if want is RUSSIAN:
        assert got is not None and steps.russian(got), f"{key}={got!r} is not in Russian"
    else:
        want = want.format(app_id=app_id)
        assert got == want, f"{key}={got!r}, expected {want!r}"


def test_exactly_one_main_category(entry, validation):
    main = [name for name in entry.get("Categories", "").split(";") if name in MAIN_CATEGORIES]
    assert len(main) == 1, f"main categories: {main or 'none'}; expected exactly one"
    _, report = validation
    assert "more than one main category" not in report, \
        f"desktop-file-validate: more than one main category:\n{report}"
