"""Builds the extension mimeon._mimeon with the project's CMake build (MIMEON_PYTHON_ONLY: the
generator library and the module alone) and puts it beside the package's Python files."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent


def version():
    text = (HERE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(mimeon VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DMIMEON_PYTHON_ONLY=ON",
             "-DMIMEON_TESTS=OFF", "-DMIMEON_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
            check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "mimeon_python", "-j", str(os.cpu_count() or 1)],
                       check=True)
        built = next((build / "python" / "mimeon").glob("_mimeon*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    packages=["mimeon"],
    package_dir={"": "python"},
    package_data={"mimeon": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("mimeon._mimeon", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
