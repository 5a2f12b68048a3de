#!/usr/bin/env python3
"""Prints the cases of a unittest script, one per line, for CTest to register one entry each:

    list_python_cases.py SCRIPT

Each line is the case's name as unittest takes it on the command line (Class.method), a tab, the
case's CTest labels separated by ',' (a test class names its labels in `ctest_labels`), a tab, and
the resources it holds while it runs, separated by ',' (a test method names them in
`ctest_resource_locks`): a ';' would split the line itself where CMake
reads the lines as a list.
The script is imported, not run: its main block stays unused.
"""

import importlib.util
import os
import sys
import unittest


def cases(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def main():
    script = os.path.abspath(sys.argv[1])
    sys.path.insert(0, os.path.dirname(script))
    name = os.path.splitext(os.path.basename(script))[0]
    found = importlib.util.spec_from_file_location(name, script)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    for test in cases(unittest.defaultTestLoader.loadTestsFromModule(module)):
        if isinstance(test, unittest.loader._FailedTest):
            sys.exit("cannot load %s: %s" % (script, test.id()))
        labels = getattr(type(test), "ctest_labels", ())
        locks = getattr(getattr(test, test._testMethodName), "ctest_resource_locks", ())
        print("%s.%s\t%s\t%s" % (type(test).__name__, test._testMethodName, ",".join(labels),
                                 ",".join(locks)))


if __name__ == "__main__":
    main()
