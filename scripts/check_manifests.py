#!/usr/bin/env python3
"""Checks the Scoop and winget manifests the release wrote beside the zip.

Each manifest is validated against the package manager's published schema
(python3-jsonschema; the winget files read with python3-yaml); each carries
the zip's own SHA256 and version; Scoop's bin and shortcuts and winget's
nested files name files the zip holds. Usage:
  check_manifests.py ZIP VERSION RELEASE_DIR SCHEMA_DIR
SCHEMA_DIR holds scoop/schema.json and winget/v1.10.0/manifest.*.1.10.0.json.
"""
import hashlib
import json
import sys
import zipfile
from pathlib import Path

import jsonschema
import yaml

PACKAGE_ID = "Quelvane.Quelvane"


def validate(document, schema_path, name, problems):
    schema = json.loads(schema_path.read_text(encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
        problems.append(f"{name}: {'/'.join(map(str, error.path)) or '(top)'}: {error.message}")


def main():
    zip_path, version, release, schemas = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4])
    digest = hashlib.sha256(zip_path.read_bytes()).hexdigest()
    with zipfile.ZipFile(zip_path) as archive:
        in_zip = set(archive.namelist())
    problems = []

    scoop = json.loads((release / "quelvane.json").read_text(encoding="utf-8"))
    validate(scoop, schemas / "scoop" / "schema.json", "quelvane.json", problems)
    if scoop.get("version") != version:
        problems.append(f"quelvane.json: version {scoop.get('version')!r}, not {version}")
    resource = scoop.get("architecture", {}).get("64bit", {})
    if resource.get("hash", "").lower() != digest:
        problems.append(f"quelvane.json: hash {resource.get('hash')!r} is not the zip's {digest}")
    if not resource.get("url", "").endswith("/" + zip_path.name):
        problems.append(f"quelvane.json: url {resource.get('url')!r} does not name {zip_path.name}")
    bins = scoop.get("bin", [])
    shortcuts = [shortcut[0] for shortcut in scoop.get("shortcuts", [])]
    if sorted(bins) != ["quelvane.exe", "quelvanew.exe"]:
        problems.append(f"quelvane.json: bin is {bins}, not both programs")
    if shortcuts != ["quelvanew.exe"]:
        problems.append(f"quelvane.json: shortcuts {shortcuts}, not quelvanew.exe")
    for file in bins + shortcuts:
        if file not in in_zip:
            problems.append(f"quelvane.json: {file} is not in the zip")

    winget = release / "winget"
    kinds = {"version": f"{PACKAGE_ID}.yaml", "installer": f"{PACKAGE_ID}.installer.yaml",
             "defaultLocale": f"{PACKAGE_ID}.locale.en-US.yaml"}
    if sorted(p.name for p in winget.iterdir()) != sorted(kinds.values()):
        problems.append(f"winget/: holds {sorted(p.name for p in winget.iterdir())}, not the three manifests")
    manifests = {}
    for kind, name in kinds.items():
        # Every scalar as text, as winget reads it: a version 1.10 is not 1.1.
        document = yaml.load((winget / name).read_text(encoding="utf-8"), Loader=yaml.BaseLoader)
        manifests[kind] = document
        validate(document, schemas / "winget" / "v1.10.0" / f"manifest.{kind}.1.10.0.json", f"winget/{name}",
                 problems)
        if document.get("ManifestType") != kind or document.get("PackageIdentifier") != PACKAGE_ID:
            problems.append(f"winget/{name}: not the {kind} manifest of {PACKAGE_ID}")
        if document.get("PackageVersion") != version:
            problems.append(f"winget/{name}: version {document.get('PackageVersion')!r}, not {version}")
    installer = manifests["installer"]
    for each in installer.get("Installers", []):
        if each.get("InstallerSha256", "").lower() != digest:
            problems.append(f"winget installer: SHA256 {each.get('InstallerSha256')!r} is not the zip's {digest}")
        if not each.get("InstallerUrl", "").endswith("/" + zip_path.name):
            problems.append(f"winget installer: URL {each.get('InstallerUrl')!r} does not name {zip_path.name}")
    commands = {f.get("RelativeFilePath"): f.get("PortableCommandAlias")
                for f in installer.get("NestedInstallerFiles", [])}
    if commands != {"quelvane.exe": "quelvane", "quelvanew.exe": "quelvanew"}:
        problems.append(f"winget installer: commands {commands}, not both programs")
    for file in commands:
        if file not in in_zip:
            problems.append(f"winget installer: {file} is not in the zip")

    for problem in problems:
        print(problem)
    print(f"manifests: {len(problems)} problems (zip SHA256 {digest})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
