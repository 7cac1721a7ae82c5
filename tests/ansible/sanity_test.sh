#!/usr/bin/env bash
# sanity_test.sh COLLECTION_DIR [TOOL]: the collection's sanity checks, on a copy of it
# (the tools write their results and caches inside it).
#
# TOOL is one of:
#   ansible-test      ansible-test's sanity tests that run with Debian's ansible-core alone
#                     (the default)
#   pep8, pylint, yamllint, validate-modules
#                     the sanity tests ansible-test would run in virtual environments it
#                     downloads, called here as ansible-test calls them, with Debian's
#                     pycodestyle, pylint, yamllint and python3-voluptuous
#   ansible-lint      ansible-lint's production profile on the collection, its docs
#                     playbooks and its tests
# ansible-doc itself is run on every module by ansible_test.sh.
set -euo pipefail
collection=$(readlink -f "$1")
tool=${2:-ansible-test}
# Debian's Python, where Debian's packages are (not one of another installation first
# on the PATH).
python=/usr/bin/python3
sanity=$("$python" -c 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))')/_util/controller/sanity
work=$(mktemp -d /tmp/idevuva-sanity.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/ansible_collections/varnel/idevuva
mkdir -p "$copy"
cp -a "$collection/." "$copy/"
cd "$copy"
export HOME=$work ANSIBLE_HOME=$work/.ansible ANSIBLE_COLLECTIONS_PATH=$work
version=$(sed -n 's/^version: *//p' galaxy.yml)

case "$tool" in
    ansible-test)
        command -v ansible-test >/dev/null || { echo "sanity_test.sh: ansible-test missing (package ansible-core)" >&2; exit 1; }
        python_version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
        # changelog needs antsibull-changelog in a downloaded environment; ansible-lint
        # checks that the changelog is there.
        ansible-test sanity --color no --python "$python_version" --skip-test changelog \
            --skip-test ansible-doc --skip-test import --skip-test pep8 --skip-test pylint \
            --skip-test runtime-metadata --skip-test validate-modules --skip-test yamllint 2>&1 |
            grep -v 'Using locale\|Reviewing previous'
        ;;
    pep8)
        ignore=$(grep -v '^#' "$sanity/pep8/current-ignore.txt" | grep -v '^$' | sort | paste -sd,)
        "$python" -m pycodestyle --max-line-length 160 --config /dev/null --ignore "$ignore" \
            $(find plugins tests -name '*.py' | sort)
        echo "pep8: clean"
        ;;
    pylint)
        export ANSIBLE_TEST_MODULES_PATH=$copy/plugins/modules/
        export ANSIBLE_TEST_MODULE_UTILS_PATH=$copy/plugins/module_utils/
        export ANSIBLE_TEST_DOC_FRAGMENTS_PATH=$copy/plugins/doc_fragments/
        PYTHONPATH=$sanity/pylint/plugins:$work "$python" -m pylint --jobs 0 --reports n \
            --max-line-length 160 --max-complexity 20 --rcfile "$sanity/pylint/config/collection.cfg" \
            --output-format parseable \
            --load-plugins deprecated,pylint.extensions.mccabe,string_format,unwanted \
            --collection-name varnel.idevuva --collection-version "$version" \
            $(find plugins -name '*.py' | sort)
        ;;
    yamllint)
        # The YAML files, and the documentation inside the plugins.
        result=$({ find . -path ./tests/output -prune -o \( -name '*.yml' -o -name '*.yaml' \) -print;
                   find plugins -name '*.py'; } | sed 's|^\./||' | sort | "$python" "$sanity/yamllint/yamllinter.py") &&
            status=0 || status=$?
        echo "$result"
        [ "$status" = 0 ] && "$python" -c 'import json, sys; sys.exit(1 if json.loads(sys.argv[1])["messages"] else 0)' "$result"
        ;;
    validate-modules)
        result=$("$python" "$sanity/validate-modules/validate.py" --format json --arg-spec \
            --collection ansible_collections/varnel/idevuva --collection-version "$version" \
            $(find plugins/modules -name '*.py' | sort)) && status=0 || status=$?
        echo "$result"
        [ "$status" = 0 ] && [ "$result" = "{}" ]
        ;;
    ansible-lint)
        ansible-lint --offline --nocolor --profile production
        ;;
    *)
        echo "usage: $0 COLLECTION_DIR [ansible-test|pep8|pylint|yamllint|validate-modules|ansible-lint]" >&2
        exit 2
        ;;
esac
