#!/usr/bin/env bash
# sanity_test.sh COLLECTION_DIR: ansible-test's sanity tests on the collection, those
# that run with Debian's ansible-core alone. The others (ansible-doc, import, pep8,
# pylint, runtime-metadata, validate-modules, yamllint) install their requirements from
# the network into virtual environments first, which this machine cannot; ansible-doc
# itself is run on every module by ansible_test.sh.
set -euo pipefail
collection=$(readlink -f "$1")
command -v ansible-test >/dev/null || { echo "sanity_test.sh: ansible-test missing (package ansible-core)" >&2; exit 1; }
# ansible-test writes its results inside the collection: it works on a copy.
work=$(mktemp -d /tmp/idevuva-sanity.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/ansible_collections/varnel/idevuva
mkdir -p "$copy"
cp -a "$collection/." "$copy/"
cd "$copy"
export HOME=$work ANSIBLE_HOME=$work/.ansible
python=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
ansible-test sanity --color no --python "$python" \
    --skip-test ansible-doc --skip-test import --skip-test pep8 --skip-test pylint \
    --skip-test runtime-metadata --skip-test validate-modules --skip-test yamllint 2>&1 |
    grep -v 'Using locale\|Reviewing previous'
