# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    """The options every module of the collection takes (their argument spec is
    COMMON_ARGUMENT_SPEC in module_utils/idevuva_cli.py)."""

    DOCUMENTATION = r'''
options:
  interface:
    description:
      - Search only this network interface of the managed machine; by default every
        usable interface is searched at once.
      - A command to a card always goes out of the interface the card answered on.
    type: str
  executable:
    description:
      - The program to run instead of C(idevuva-cli) found on the C(PATH), for example a
        wrapper script that runs it in another network namespace.
    type: path
    default: idevuva-cli
'''
