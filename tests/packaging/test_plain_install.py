"""A release tree as README's run command leaves it (configured with the
release preset, only the program and the layout tool built) installs with
cmake --install into a scratch prefix: exactly the files of
installed-files.txt, the same tree the .deb holds."""

import packaging_steps as steps

# What scripts/run.sh does before it starts the program.
RUN_COMMAND = [["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"]]


def test_plain_release_tree_installs_the_listed_files(source_dir, build_dir, installed_files):
    scratch = steps.scratch_dir(build_dir, "plain-install")
    copy = scratch / "source"
    steps.copy_source(source_dir, copy)
    for number, command in enumerate(RUN_COMMAND):
        steps.run(command, cwd=copy, log=scratch / f"build.{number + 1}.log")
    prefix = steps.install_tree(copy / "build" / "release", scratch / "prefix")
    installed = {str(path.relative_to(prefix)) for path in prefix.rglob("*")
                 if path.is_symlink() or path.is_file()}
    assert installed == installed_files, \
        f"not installed: {sorted(installed_files - installed)}; unexpected: {sorted(installed - installed_files)}"
