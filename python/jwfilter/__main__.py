"""python3 -m jwfilter: the batch converter (python3 -m jwfilter.batch --help)."""

import sys

from .batch import main

if __name__ == "__main__":
    sys.exit(main())
