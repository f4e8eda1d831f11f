"""The AppStream metadata: valid for appstreamcli with nothing reported
above pedantic (--strict fails on infos and warnings too), naming the
application id and launching the desktop entry of that id, with Russian
texts beside the English defaults, a homepage, the developer, and the
project's version as the newest release.

The developer is written as AppStream 1.0 wants it (Debian 13):
<developer id="..."><name>...</name></developer>; 1.0 calls <developer_name>
deprecated. AppStream 0.16 (Debian 12) knows only <developer_name> and calls
<developer> an unknown tag, so no one form passes --strict on both. Before
1.0 the file is validated as 0.16 reads it (as_appstream_0_16)."""

import re

import pytest

import packaging_steps as steps

CYRILLIC = steps.CYRILLIC.pattern


def as_appstream_0_16(text):
    """TEXT with the <developer id="..."> block's own lines dropped and each
    <name> inside it a <developer_name>, one indentation level out;
    everything else as it is."""
    lines, inside = [], False
    for line in text.splitlines(keepends=True):
        if re.search(r'<developer id="[^"]*">', line):
            inside = True
            continue
        if inside and "</developer>" in line:
            inside = False
            continue
        if inside:
            line = line.replace("<name", "<developer_name", 1).replace("</name>", "</developer_name>", 1)
            line = line[2:] if line.startswith("  ") else line
        lines.append(line)
    return "".join(lines)


def developer_blocks(text):
    """The lines from each <developer id= to the </developer> after it."""
    lines, inside = [], False
    for line in text.splitlines():
        if not inside and "<developer id=" in line:
            inside = True
        elif inside and "</developer>" in line:
            inside = False
            lines.append(line)
        if inside:
            lines.append(line)
    return "\n".join(lines)


@pytest.fixture(scope="module")
def metainfo_file(named_by_app_id):
    return named_by_app_id(".metainfo.xml", "metadata")


@pytest.fixture(scope="module")
def text(metainfo_file):
    return metainfo_file.read_text(encoding="utf-8")


def test_developer_rewritten_for_appstream_0_16():
    before = ('<component>\n'
              '  <developer id="ru.example">\n'
              '    <name>Example developers</name>\n'
              '    <name xml:lang="ru">Разработчики</name>\n'
              '  </developer>\n'
              '  <name>Program</name>\n'
              '</component>\n')
    after = ('<component>\n'
             '  <developer_name>Example developers</developer_name>\n'
             '  <developer_name xml:lang="ru">Разработчики</developer_name>\n'
             '  <name>Program</name>\n'
             '</component>\n')
    assert as_appstream_0_16(before) == after


def test_appstreamcli_validates_strictly(metainfo_file, text, tmp_path):
    version = steps.output_of(["appstreamcli", "--version"])
    as_version = re.search(r"AppStream version: *(\S+)", version)
    assert as_version, f"appstreamcli --version says no version: {version!r}"
    as_version = as_version.group(1)
    validated = metainfo_file
    if int(as_version.split(".")[0]) < 1:
        validated = tmp_path / metainfo_file.name
        validated.write_text(as_appstream_0_16(text), encoding="utf-8")
    done = steps.run(["appstreamcli", "validate", "--no-net", "--strict", validated], check=False)
    assert done.returncode == 0, (
        f"appstreamcli {as_version} validate --no-net --strict rejects the file"
        f"{' (the developer as <developer_name>)' if validated != metainfo_file else ''}:\n"
        f"{done.stdout}{done.stderr}")


# One element per line in the file; each row: a line that must be present.
@pytest.mark.parametrize("line", [
    '<component type="desktop-application">',
    "<id>{app_id}</id>",
    '<launchable type="desktop-id">{app_id}.desktop</launchable>',
    "<project_license>MIT</project_license>",
    "<metadata_license>CC0-1.0</metadata_license>",
    "<binary>qot2009</binary>",
    '<content_rating type="oars-1.1"/>',
    '<url type="homepage">https://',
    '<developer id="',
])
def test_has_line(text, app_id, line):
    line = line.format(app_id=app_id)
    assert line in text, f"missing: {line}"


def test_newest_release_is_this_version(text, version):
    # Releases are listed newest first.
    newest = re.search(r"<release [^>]*", text)
    newest = newest.group(0) if newest else ""
    assert f'version="{version}"' in newest, f"newest release is {newest!r}, expected version {version}"
    assert re.search(r'date="\d{4}-\d{2}-\d{2}"', newest), f"newest release {newest!r} has no date"


@pytest.mark.parametrize("what, pattern, where", [
    ("<name>", rf'<name xml:lang="ru">.*{CYRILLIC}', "file"),
    ("<summary>", rf'<summary xml:lang="ru">.*{CYRILLIC}', "file"),
    ("name of the developer", rf'<name xml:lang="ru">.*{CYRILLIC}', "developer"),
    ("description", r'<p xml:lang="ru">', "file"),
])
def test_russian_text(text, what, pattern, where):
    searched = developer_blocks(text) if where == "developer" else text
    assert re.search(pattern, searched), f"no Russian {what}"
