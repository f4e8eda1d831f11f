"""python3 -m desktop_driver (with tools/ on the path), or python3 tools/desktop_driver."""

import sys
from pathlib import Path

if not __package__:
    # Run as a folder: its parent holds the package.
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from desktop_driver.cli import main  # noqa: E402

sys.exit(main())
