"""Builds the varnik package's native module with the tree's own CMake build (no Qt, no tests)
and packs it with the package's Python files; pyproject.toml holds the rest."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                               "-DCMAKE_BUILD_TYPE=Release", "-DVARNIK_GUI=OFF",
                               "-DVARNIK_TESTS=OFF", "-DVARNIK_BENCH=OFF", "-DVARNIK_PYTHON=ON",
                               "-DPython3_EXECUTABLE=" + sys.executable])
        jobs = os.environ.get("VARNIK_JOBS", str(os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_varnik", "-j", jobs])
        built = next((build / "python" / "varnik").glob("_varnik*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(packages=["varnik"], package_dir={"": "python"},
      package_data={"varnik": ["__init__.pyi", "py.typed"]},
      ext_modules=[Extension("varnik._varnik", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
