#!/usr/bin/env bash
# render_architecture.sh: draws docs/architecture.svg from docs/architecture.dot (needs
# Graphviz: apt-get install graphviz). Run after changing the diagram's source.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
dot -Tsvg docs/architecture.dot -o docs/architecture.svg
echo "docs/architecture.svg"
