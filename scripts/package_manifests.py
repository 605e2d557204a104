#!/usr/bin/env python3
"""Writes the Scoop and winget manifests for the Windows zip just built.

Beside the zip: quelvane.json (Scoop) and winget/ with the three files of a
winget manifest set (version, installer, defaultLocale). Both carry the
version, the zip's own SHA256 and its download address, install the two
programs as portable commands and name the licence. Usage:
  package_manifests.py ZIP VERSION DOWNLOAD_URL OUT_DIR
"""
import hashlib
import json
import sys
from pathlib import Path

PACKAGE_ID = "Quelvane.Quelvane"
PUBLISHER = "quelvane maintainers"
MANIFEST_VERSION = "1.10.0"
SHORT = "Gives chosen desktop windows new titles, by the rules of a small INI file."
DESCRIPTION = (
    "quelvane lists the desktop's top-level windows with the executable, title and class of each, and "
    "renames the windows that the rules of a small INI file select: once, or with quelvanew.exe (or "
    "quelvane /WATCH) for as long as it runs, setting back titles that applications change and renaming "
    "windows that open later. Rules match whole values, wildcards or regular expressions, and the new "
    "title can keep the window's own title, executable or class.")
# The programs the zip carries: (file, command, what it is).
PROGRAMS = [("quelvane.exe", "quelvane", "the console tool"),
            ("quelvanew.exe", "quelvanew", "the keeper without a console, with an icon in the notification area")]


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def yaml_text(fields):
    """A winget manifest: the schema's keys, JSON-quoted scalars (valid YAML)."""
    lines = [f"# Made by scripts/release.sh; winget manifest schema {MANIFEST_VERSION}."]

    def emit(value, indent, key=None):
        pad = "  " * indent
        if isinstance(value, dict):
            if key is not None:
                lines.append(f"{pad}{key}:")
                indent += 1
            for k, v in value.items():
                emit(v, indent, k)
        elif isinstance(value, list):
            lines.append(f"{pad}{key}:")
            for item in value:
                if isinstance(item, dict):
                    first = True
                    for k, v in item.items():
                        prefix = f"{pad}- " if first else f"{pad}  "
                        first = False
                        lines.append(f"{prefix}{k}: {json.dumps(v, ensure_ascii=False)}")
                else:
                    lines.append(f"{pad}- {json.dumps(item, ensure_ascii=False)}")
        else:
            lines.append(f"{pad}{key}: {json.dumps(value, ensure_ascii=False)}")

    emit(fields, 0)
    return "\n".join(lines) + "\n"


def main():
    zip_path, version, url, out_dir = Path(sys.argv[1]), sys.argv[2], sys.argv[3], Path(sys.argv[4])
    digest = sha256(zip_path)

    scoop = {
        "version": version,
        "description": SHORT,
        "homepage": url.rsplit("/", 1)[0] + "/",
        "license": "MIT",
        "architecture": {"64bit": {"url": url, "hash": digest}},
        "bin": [file for file, _, _ in PROGRAMS],
        "shortcuts": [["quelvanew.exe", "quelvane (keeps window titles)"]],
        # Scoop replaces the program's folder at every upgrade: rules and
        # state live in the user's folders, which it leaves alone.
        "notes": [
            "Rules: %APPDATA%\\quelvane\\quelvane.ini (quelvane /? names the rule file in use);",
            "the keeper's log and the titles it remembers: %LOCALAPPDATA%\\quelvane.",
            "The manual: README.html in the program's folder (scoop prefix quelvane).",
        ],
    }
    (out_dir / "quelvane.json").write_text(json.dumps(scoop, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")

    common = {"PackageIdentifier": PACKAGE_ID, "PackageVersion": version}
    winget = out_dir / "winget"
    winget.mkdir(parents=True, exist_ok=True)
    (winget / f"{PACKAGE_ID}.yaml").write_text(yaml_text({
        **common, "DefaultLocale": "en-US", "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION}),
        encoding="utf-8")
    (winget / f"{PACKAGE_ID}.installer.yaml").write_text(yaml_text({
        **common,
        "InstallerType": "zip",
        "NestedInstallerType": "portable",
        "NestedInstallerFiles": [{"RelativeFilePath": file, "PortableCommandAlias": command}
                                 for file, command, _ in PROGRAMS],
        "Installers": [{"Architecture": "x64", "InstallerUrl": url, "InstallerSha256": digest}],
        "ManifestType": "installer",
        "ManifestVersion": MANIFEST_VERSION}), encoding="utf-8")
    (winget / f"{PACKAGE_ID}.locale.en-US.yaml").write_text(yaml_text({
        **common,
        "PackageLocale": "en-US",
        "Publisher": PUBLISHER,
        "PackageName": "quelvane",
        "Moniker": "quelvane",
        "License": "MIT",
        "ShortDescription": SHORT,
        "Description": DESCRIPTION,
        "Tags": ["window", "title", "rename", "desktop"],
        "ManifestType": "defaultLocale",
        "ManifestVersion": MANIFEST_VERSION}), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
