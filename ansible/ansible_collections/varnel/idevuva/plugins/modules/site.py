#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: site
short_description: Configure every UPS network card of a site from one plan
version_added: 1.5.0
description:
  - Gives the network cards on the managed machine's Ethernet segment the settings of a
    plan, the spreadsheet that C(idevuva-cli apply) reads (I(plan_file)), or the same rows
    as a list (I(plan)).
  - The whole plan is checked first by C(idevuva-cli apply --dry-run --json) (the settings
    dialog's rules, each card found exactly once, no card twice, no static address twice);
    with any fault nothing is sent and the task fails with every fault and its line.
  - Only the cards whose settings differ are sent a command (C(idevuva-cli apply --json),
    which checks them by a new search); a card that already has its row's settings gets
    nothing, so a second run of the same plan reports C(changed=false).
  - The task fails, with the program's reasons, when a card refuses, does not answer, does
    not report its new settings, or is protected and its row has no right login.
author:
  - Idevuva developers (@varnel)
requirements:
  - The package C(idevuva) on the managed machine (it provides C(idevuva-cli)).
  - The remote user is root or a member of the group C(idevuva); otherwise use C(become).
extends_documentation_fragment:
  - varnel.idevuva.common
options:
  plan_file:
    description:
      - A spreadsheet saved as CSV on the managed machine, as C(idevuva-cli apply) reads it
        (see C(man idevuva-cli)), with a header line naming the columns C(serial) or C(mac), and
        C(ip), C(mask), C(gateway), C(dhcp), C(user), C(password), C(login_user),
        C(login_password); C(;) or C(,); UTF-8 or Windows-1252.
      - Keep it private (mode 0600), as it holds passwords.
      - Exactly one of I(plan_file) and I(plan).
    type: path
  plan:
    description:
      - The rows of the plan, one dictionary per card, with the columns of a plan file as
        keys. Given to C(idevuva-cli apply) on its standard input, as a sheet; never
        written to a file.
      - In the results, row N of this list is line N+2 of that sheet.
    type: list
    elements: dict
    suboptions:
      serial:
        description: The card's serial number.
        type: str
      mac:
        description: The card's MAC address.
        type: str
      ip:
        description: Static IPv4 address; empty keeps the card's.
        type: str
      mask:
        description: Network mask; empty keeps the card's.
        type: str
      gateway:
        description: Default gateway; empty keeps the card's.
        type: str
      dhcp:
        description: C(true) for DHCP, C(false) for static addressing; unset keeps the card's (static when an address is given).
        type: bool
      user:
        description: Protect the card's web access with this user (and I(password)).
        type: str
      password:
        description: The password of that protection.
        type: str
      login_user:
        description: The user a protected card reports.
        type: str
      login_password:
        description: The password a protected card reports.
        type: str
attributes:
  check_mode:
    support: full
    description: Runs only C(idevuva-cli apply --dry-run --json) and reports what would change.
  diff_mode:
    support: none
    description: Each card's settings before and as written are in the result's I(cards).
notes:
  - A plan that changes cards takes three searches of 2.5 seconds (the check, the search
    before the commands, the checking search); a plan that changes nothing takes one.
  - The passwords of the plan never go in the program's arguments, and the results show
    none of them.
seealso:
  - module: varnel.idevuva.card
  - module: varnel.idevuva.card_info
'''

EXAMPLES = r'''
- name: Apply the site's spreadsheet, copied there beforehand
  varnel.idevuva.site:
    plan_file: /etc/idevuva/site.csv

- name: The same plan as rows, with the passwords from the vault
  varnel.idevuva.site:
    plan:
      - serial: UPS-0001
        ip: 10.1.0.11
        mask: 255.255.255.0
        gateway: 10.1.0.1
      - serial: UPS-0002
        ip: 10.1.0.12
        mask: 255.255.255.0
        gateway: 10.1.0.1
        login_user: tecnico
        login_password: "{{ vault_ups_login }}"
      - serial: UPS-0003
        dhcp: true
  register: applied

- name: What the plan would change
  varnel.idevuva.site:
    plan_file: /etc/idevuva/site.csv
  check_mode: true
  register: planned
'''

RETURN = r'''
cards:
  description:
    - One dictionary per row of the plan, in its order, as C(idevuva-cli apply --json) gives
      the rows (never a password), with I(changed) added.
    - I(result) is C(verified) for a card that took its settings, C(unchanged) for a card
      that already had them (nothing was sent), C(planned) in check mode, and otherwise
      C(not-verified), C(refused), C(no-answer), C(failed) or C(skipped) with the reason in
      I(detail).
  returned: when the plan could be checked
  type: list
  elements: dict
  contains:
    line:
      description: The plan's line (for I(plan), row N is line N+2).
      type: int
    serial:
      description: The card's serial number.
      type: str
    mac:
      description: The card's MAC address.
      type: str
    interface:
      description: The managed machine's interface the card answered on.
      type: str
    result:
      description: What happened to the card.
      type: str
      sample: verified
    detail:
      description: Why a card failed or was skipped, or what it reports instead.
      type: str
    changes:
      description: The settings that differed (C(dhcp), C(ip), C(mask), C(gateway), C(protected), C(user), C(password)).
      type: list
      elements: str
    changed:
      description: Whether the card was (or in check mode would be) sent new settings.
      type: bool
    before:
      description: The card's settings before.
      type: dict
    written:
      description: The settings of its row.
      type: dict
    reported:
      description: What the card reports in the checking search (null when not checked).
      type: dict
errors:
  description: The faults of a refused plan, each with its line and message.
  returned: when the plan is refused
  type: list
  elements: dict
'''

import os
import stat

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_text
from ansible_collections.varnel.idevuva.plugins.module_utils.idevuva_cli import (
    COMMON_ARGUMENT_SPEC,
    EXIT_BAD_INPUT,
    IdevuvaCli,
)

# The largest plan idevuva-cli reads.
MAX_PLAN_BYTES = 1024 * 1024

COLUMNS = ('serial', 'mac', 'ip', 'mask', 'gateway', 'dhcp', 'user', 'password', 'login_user', 'login_password')


def sheet_cell(value):
    if value is None:
        return ''
    if isinstance(value, bool):
        return 'yes' if value else 'no'
    text = to_text(value)
    if any(c in text for c in ';"') or text != text.strip():
        text = '"%s"' % text.replace('"', '""')
    return text


def read_plan_file(module, path):
    """The plan file's bytes: a regular file of at most MAX_PLAN_BYTES, as idevuva-cli
    takes it (opened without waiting, so that a pipe cannot hold the task)."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError as error:
        module.fail_json(msg='%s: %s' % (path, error.strerror))
    with os.fdopen(descriptor, 'rb') as handle:
        info = os.fstat(handle.fileno())
        if not stat.S_ISREG(info.st_mode):
            module.fail_json(msg='%s: not a regular file' % path)
        if info.st_size > MAX_PLAN_BYTES:
            module.fail_json(msg='%s: larger than 1 MiB' % path)
        return handle.read(MAX_PLAN_BYTES + 1)


def plan_sheet(module, plan):
    lines = [';'.join(COLUMNS)]
    for number, row in enumerate(plan):
        for column in COLUMNS:
            value = row.get(column)
            if isinstance(value, str) and ('\n' in value or '\r' in value):
                module.fail_json(msg='plan row %d: %s must be one line' % (number + 1, column))
        lines.append(';'.join(sheet_cell(row.get(column)) for column in COLUMNS))
    return to_bytes('\n'.join(lines) + '\n')


def record_spans(data):
    """The records of a sheet as idevuva-cli reads it: (first line, start, end, line
    ends) for each, the header first. Quotes, separators and line ends are ASCII, so
    bytes serve for UTF-8 and Windows-1252 alike."""
    data = bytearray(data)
    quote, semicolon, comma, cr, lf = 0x22, 0x3B, 0x2C, 0x0D, 0x0A
    header_end, quoted = 0, False
    while header_end < len(data):
        c = data[header_end]
        if c == quote:
            quoted = not quoted
        elif not quoted and c in (cr, lf):
            break
        header_end += 1
    semicolons = commas = 0
    quoted = False
    for c in data[:header_end]:
        if c == quote:
            quoted = not quoted
        elif not quoted and c == semicolon:
            semicolons += 1
        elif not quoted and c == comma:
            commas += 1
    delimiter = comma if commas > semicolons else semicolon

    spans = []
    line = first_line = 1
    start = i = 0
    quoted = was_quoted = False
    field_empty = True
    size = len(data)
    while i < size:
        c = data[i]
        if quoted:
            if c == quote:
                if i + 1 < size and data[i + 1] == quote:
                    i += 1
                    field_empty = False
                else:
                    quoted, was_quoted = False, True
            else:
                if c == lf:
                    line += 1
                field_empty = False
        elif c == quote and field_empty and not was_quoted:
            quoted = True
        elif c == delimiter:
            field_empty, was_quoted = True, False
        elif c in (cr, lf):
            if c == cr and i + 1 < size and data[i + 1] == lf:
                i += 1
            line += 1
            spans.append((first_line, start, i + 1, line - first_line))
            start, first_line = i + 1, line
            field_empty, was_quoted = True, False
        else:
            field_empty = False
        i += 1
    if start < size:
        spans.append((first_line, start, size, line - first_line))
    return spans


def without_lines(data, lines):
    """The sheet with the records that start on `lines` made empty lines: idevuva-cli
    skips them, and every other record keeps its line number."""
    parts = []
    for first_line, start, end, line_ends in record_spans(data):
        parts.append(b'\n' * line_ends if first_line in lines and first_line != 1 else bytes(data[start:end]))
    return b''.join(parts)


def apply_rows(cli, module, sheet, dry_run):
    """idevuva-cli apply with the sheet (passwords and all) on its standard input."""
    arguments = ['apply', '-', '--json']
    if dry_run:
        arguments.append('--dry-run')
    result = cli.run(arguments, stdin_data=sheet, interface=module.params['interface'])
    document = result.data if isinstance(result.data, dict) else {}
    cli.fail_if_unsearched(result, cards=document.get('rows', []))
    if result.rc == EXIT_BAD_INPUT:
        cli.fail(result, 'the plan was refused', errors=document.get('errors', []), cards=[])
    if 'rows' not in document:
        cli.fail(result, 'the plan could not be applied', cards=[])
    return result, document['rows']


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        plan_file=dict(type='path'),
        plan=dict(type='list', elements='dict', options=dict(
            serial=dict(type='str'),
            mac=dict(type='str'),
            ip=dict(type='str'),
            mask=dict(type='str'),
            gateway=dict(type='str'),
            dhcp=dict(type='bool'),
            user=dict(type='str'),
            password=dict(type='str', no_log=True),
            login_user=dict(type='str'),
            login_password=dict(type='str', no_log=True),
        )),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[('plan_file', 'plan')],
        required_one_of=[('plan_file', 'plan')],
        supports_check_mode=True,
    )
    run(module, IdevuvaCli(module))


def run(module, cli):
    # The sheet goes to idevuva-cli on its standard input: no copy of it, passwords and
    # all, is ever written to a file.
    if module.params['plan'] is not None:
        if not module.params['plan']:
            module.fail_json(msg='the plan has no rows')
        name = 'plan.csv'
        sheet = plan_sheet(module, module.params['plan'])
    else:
        path = module.params['plan_file']
        name = os.path.basename(path)
        sheet = read_plan_file(module, path)

    # The whole plan checked, and what each row would change.
    checked, rows = apply_rows(cli, module, sheet, dry_run=True)
    pending = set(row['line'] for row in rows if row.get('changes'))
    cards = []
    for row in rows:
        row = dict(row)
        row['changed'] = row['line'] in pending
        if not row['changed'] and not module.check_mode:
            row['result'], row['detail'] = 'unchanged', ''
        cards.append(row)
    would_skip = [row for row in cards
                  if row['changed'] and row.get('result') in ('skipped', 'refused')]
    if module.check_mode or not pending:
        if would_skip:
            module.fail_json(
                msg='; '.join('%s:%s: card %s (serial "%s"): would be %s: %s' % (
                    name, row['line'], row.get('mac'), row.get('serial'), row.get('result'),
                    row.get('detail'))
                    for row in would_skip),
                changed=bool(pending), cards=cards)
        module.exit_json(changed=bool(pending), cards=cards)

    # Only the rows that change something are sent; the others become empty lines.
    if len(pending) < len(rows):
        unchanged = set(row['line'] for row in rows) - pending
        sheet = without_lines(sheet, unchanged)
    result, sent = apply_rows(cli, module, sheet, dry_run=False)
    by_line = dict((row['line'], row) for row in sent)
    for index, row in enumerate(cards):
        if row['line'] in by_line:
            merged = dict(by_line[row['line']])
            merged['changed'] = merged.get('result') in ('verified', 'not-verified')
            cards[index] = merged
    changed = any(row['changed'] for row in cards if row['line'] in by_line)
    if not result.ok:
        cli.fail(result, 'not every card took its settings', changed=changed, cards=cards)
    module.exit_json(changed=changed, cards=cards)


if __name__ == '__main__':
    main()
