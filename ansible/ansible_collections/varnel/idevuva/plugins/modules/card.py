#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: card
short_description: Give one UPS network card its network and access settings
version_added: 1.5.0
description:
  - Brings one network card of a UPS unit, on the managed machine's Ethernet segment, to
    the settings given. Settings left out keep the card's values.
  - The card is found by a search (C(idevuva-cli list --json)), by its MAC address or its
    serial number. When it already has every setting given, nothing is sent and the task
    reports C(changed=false).
  - Otherwise the settings are sent with C(idevuva-cli set --json), which waits for the
    card's answer and checks with a new search that the card reports them. The task fails,
    with the program's reason, when the card refuses, does not answer, or does not report
    the new settings, and when a protected card's login is missing or wrong.
  - For a protected card whose user and password are given, whether they differ is asked
    of C(idevuva-cli apply --dry-run), which compares them with what the card reports
    without showing them; nothing is sent for that.
  - Passwords go to C(idevuva-cli) on its standard input, never in its arguments.
author:
  - Idevuva developers (@varnel)
requirements:
  - The package C(idevuva) on the managed machine (it provides C(idevuva-cli)).
  - The remote user is root or a member of the group C(idevuva); otherwise use C(become).
extends_documentation_fragment:
  - varnel.idevuva.common
options:
  mac:
    description:
      - The card's MAC address (six pairs of hexadecimal digits separated by C(:) or C(-)).
      - At least one of I(mac) and I(serial); with both, they must name the same card.
    type: str
  serial:
    description:
      - The card's serial number (exact text). Two cards that report the same serial
        number cannot be told apart by it; give I(mac) then.
    type: str
  dhcp:
    description:
      - C(true) to take the address from DHCP; C(false) for static addressing (with the
        card's current addresses unless I(ip), I(mask) or I(gateway) are given).
      - Giving I(ip), I(mask) or I(gateway) means static addressing; C(dhcp=true) cannot
        be combined with them.
    type: bool
  ip:
    description: The card's static IPv4 address.
    type: str
  mask:
    description: The card's network mask.
    type: str
  gateway:
    description: The card's default gateway.
    type: str
  protected:
    description:
      - C(true) to protect the card's web access with I(user) and I(password); C(false)
        to remove the protection.
      - Giving I(user) and I(password) means C(true).
    type: bool
  user:
    description:
      - The user of the card's protected web access (at most 12 bytes in UTF-8).
    type: str
  password:
    description:
      - The password of the card's protected web access (at most 12 bytes in UTF-8).
      - Sent to C(idevuva-cli) on its standard input. Never shown; in diff mode it reads
        C(********).
    type: str
  login_user:
    description:
      - For a card that is protected now, the user it reports; needed whenever a setting
        of a protected card is to change.
    type: str
  login_password:
    description:
      - For a card that is protected now, the password it reports.
      - Sent to C(idevuva-cli) on its standard input.
    type: str
attributes:
  check_mode:
    support: full
    description: Searches for the card and says what would change; sends nothing to it.
  diff_mode:
    support: full
    description: Shows the card's settings before and after; passwords as C(********).
notes:
  - A search takes 2.5 seconds; a change takes a search to read the card, one to find it
    again for the command and one to check the result.
  - The settings are checked by the settings dialog's rules before anything is sent;
    addresses are four numbers 0 to 255; a protected card needs a user and a password.
seealso:
  - module: varnel.idevuva.card_info
  - module: varnel.idevuva.site
'''

EXAMPLES = r'''
- name: Give a new card its static address
  varnel.idevuva.card:
    mac: 02:5A:C3:90:00:0A
    ip: 10.1.0.11
    mask: 255.255.255.0
    gateway: 10.1.0.1

- name: Protect a card's web access (the card is open now)
  varnel.idevuva.card:
    serial: UPS-0001
    user: admin
    password: "{{ vault_ups_password }}"

- name: Put a protected card on DHCP
  varnel.idevuva.card:
    serial: UPS-0002
    dhcp: true
    login_user: tecnico
    login_password: "{{ vault_ups_login }}"

- name: What would change, without sending anything
  varnel.idevuva.card:
    serial: UPS-0003
    ip: 10.1.0.13
  check_mode: true
  diff: true
'''

RETURN = r'''
changes:
  description:
    - The settings that differ from the card's, and so were sent (or, in check mode,
      would be); empty when the card already has them.
    - Names among C(dhcp), C(ip), C(mask), C(gateway), C(protected), C(user), C(password).
  returned: always
  type: list
  elements: str
  sample: [ip, gateway]
card:
  description:
    - The card as the search found it (the keys of C(idevuva-cli list --json)); after a
      change, with the settings it reports in the checking search.
  returned: success
  type: dict
  sample:
    serial: UPS-0001
    mac: 02:5A:C3:90:00:0A
    ip: 10.1.0.11
    mask: 255.255.255.0
    gateway: 10.1.0.1
    dhcp: false
    protected: false
    firmware: 2.1.0
    interface: eno1
    warnings: []
result:
  description:
    - When settings were sent, the outcome as C(idevuva-cli set --json) gives it; its key
      C(result) is C(verified) on success, or C(not-verified), C(refused), C(no-answer),
      C(failed) or C(skipped) with the reason in C(detail); C(note) says when the card is
      left outside the managed machine's networks (its page opens only from its own).
  returned: when settings were sent
  type: dict
  sample:
    result: verified
    detail: ""
    note: null
    serial: UPS-0001
    mac: 02:5A:C3:90:00:0A
    interface: eno1
    before: {dhcp: true, ip: 10.1.0.50, mask: 255.255.255.0, gateway: 10.1.0.1, protected: false, user: ""}
    written: {dhcp: false, ip: 10.1.0.11, mask: 255.255.255.0, gateway: 10.1.0.1, protected: false, user: ""}
    reported: {dhcp: false, ip: 10.1.0.11, mask: 255.255.255.0, gateway: 10.1.0.1, protected: false, user: ""}
    changes: [dhcp, ip]
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnel.idevuva.plugins.module_utils.idevuva_cli import (
    COMMON_ARGUMENT_SPEC,
    EXIT_BAD_INPUT,
    IdevuvaCli,
    normal_address,
    normal_mac,
)

MASK = '********'
ADDRESSES = ('ip', 'mask', 'gateway')
SHEET_COLUMNS = ('mac', 'dhcp', 'ip', 'mask', 'gateway', 'user', 'password', 'login_user', 'login_password')


def check_options(module):
    params = module.params
    if params['mac'] is not None and len(normal_mac(params['mac'])) != 17:
        module.fail_json(msg='mac "%s" is not a MAC address' % params['mac'])
    given = [name for name in ADDRESSES if params[name] is not None]
    if params['dhcp'] is True and given:
        module.fail_json(msg='dhcp=true cannot be combined with %s' % ', '.join(given))
    if params['protected'] is False and params['user'] is not None:
        module.fail_json(msg='protected=false cannot be combined with user and password')
    if params['protected'] is True and params['user'] is None:
        module.fail_json(msg='protected=true needs user and password')
    for name in ('user', 'password', 'login_user', 'login_password'):
        if params[name] is not None and (params[name] == '' or '\n' in params[name] or '\r' in params[name]):
            module.fail_json(msg='%s must be one line and not empty' % name)


def find_card(module, cards):
    mac = normal_mac(module.params['mac']) if module.params['mac'] else None
    serial = module.params['serial']
    if mac:
        found = [card for card in cards if normal_mac(card.get('mac')) == mac]
        name = 'MAC %s' % mac
    else:
        found = [card for card in cards if card.get('serial') == serial]
        name = 'serial "%s"' % serial
    if not found:
        module.fail_json(msg='no card with %s answered the search' % name, changes=[])
    if len(found) > 1:
        where = ', '.join('%s on %s' % (card.get('mac'), card.get('interface')) for card in found)
        module.fail_json(msg='%s matches %d cards (%s): give %s' % (
            name, len(found), where, 'interface' if mac else 'mac'), changes=[])
    card = found[0]
    if mac and serial is not None and card.get('serial') != serial:
        module.fail_json(msg='the card with MAC %s reports serial "%s", not "%s"' % (
            mac, card.get('serial'), serial), changes=[])
    return card


def wanted_settings(params, card):
    """The settings the card is to have: its own, changed by the options."""
    wanted = dict((key, card.get(key)) for key in ('dhcp', 'ip', 'mask', 'gateway', 'protected'))
    if params['dhcp'] is True:
        wanted['dhcp'] = True
    elif params['dhcp'] is False or any(params[name] is not None for name in ADDRESSES):
        wanted['dhcp'] = False
        for name in ADDRESSES:
            if params[name] is not None:
                wanted[name] = normal_address(params[name])
    if params['protected'] is False:
        wanted['protected'] = False
    elif params['user'] is not None:
        wanted['protected'] = True
        wanted['user'] = params['user']
    return wanted


def visible_changes(card, wanted):
    """The settings that differ, as far as the search shows them (it shows neither the
    user nor the password of a protected card)."""
    changes = []
    if card.get('dhcp') != wanted['dhcp']:
        changes.append('dhcp')
    if not wanted['dhcp']:
        changes.extend(name for name in ADDRESSES if card.get(name) != wanted[name])
    if card.get('protected') != wanted['protected']:
        changes.append('protected')
    if wanted['protected'] and not card.get('protected'):
        changes.extend(['user', 'password'])
    return changes


def sheet_line(values):
    """One line of a ;-separated sheet, quoted as idevuva-cli reads it."""
    cells = []
    for value in values:
        text = '' if value is None else value
        if any(c in text for c in ';"') or text != text.strip():
            text = '"%s"' % text.replace('"', '""')
        cells.append(text)
    return ';'.join(cells)


def changes_of_protected_card(cli, params, card, wanted):
    """Asks idevuva-cli, which compares with the user and password the card reports
    without showing them, what a command with the wanted settings would change. The
    one-row sheet, secrets and all, goes on standard input."""
    row = {
        'mac': card['mac'],
        'dhcp': 'yes' if wanted['dhcp'] else 'no',
        'ip': wanted['ip'] if not wanted['dhcp'] else '',
        'mask': wanted['mask'] if not wanted['dhcp'] else '',
        'gateway': wanted['gateway'] if not wanted['dhcp'] else '',
        'user': params['user'],
        'password': params['password'],
        'login_user': params['login_user'],
        'login_password': params['login_password'],
    }
    sheet = [sheet_line(SHEET_COLUMNS), sheet_line([row[column] for column in SHEET_COLUMNS])]
    result = cli.run(['apply', '-', '--dry-run', '--json'], stdin_lines=sheet,
                     interface=card.get('interface'))
    rows = (result.data or {}).get('rows') if isinstance(result.data, dict) else None
    cli.fail_if_unsearched(result, changes=[])
    if result.rc == EXIT_BAD_INPUT or not rows:
        cli.fail(result, 'the comparison with the card failed', changes=[])
    return rows[0].get('changes', []), rows[0].get('before', {})


def diff_view(card, wanted, changes, before_user):
    before = dict((key, card.get(key)) for key in ('dhcp', 'ip', 'mask', 'gateway', 'protected'))
    after = dict((key, wanted[key]) for key in ('dhcp', 'ip', 'mask', 'gateway', 'protected'))
    if before['protected']:
        before['user'] = before_user if before_user is not None else '(not shown by the search)'
        before['password'] = MASK
    if after['protected']:
        after['user'] = wanted.get('user', before.get('user'))
        after['password'] = MASK + (' (changed)' if 'password' in changes else '')
    return dict(before=before, after=after)


def set_arguments(params, card, wanted, changes):
    arguments = ['set', card['mac']]
    secrets = []
    if set(changes) & set(('dhcp',) + ADDRESSES):
        if wanted['dhcp']:
            arguments.append('--dhcp')
        else:
            for name in ADDRESSES:
                arguments += ['--%s' % name, wanted[name]]
    if params['login_user'] is not None:
        arguments += ['--login', params['login_user'], '--login-password-file', '-']
        secrets.append(params['login_password'])
    if set(changes) & set(('protected', 'user', 'password')):
        if wanted['protected']:
            arguments += ['--user', params['user'], '--password-file', '-']
            secrets.append(params['password'])
        else:
            arguments.append('--no-protection')
    arguments.append('--json')
    return arguments, secrets


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        mac=dict(type='str'),
        serial=dict(type='str'),
        dhcp=dict(type='bool'),
        ip=dict(type='str'),
        mask=dict(type='str'),
        gateway=dict(type='str'),
        protected=dict(type='bool'),
        user=dict(type='str'),
        password=dict(type='str', no_log=True),
        login_user=dict(type='str'),
        login_password=dict(type='str', no_log=True),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        required_one_of=[('mac', 'serial')],
        required_together=[('user', 'password'), ('login_user', 'login_password')],
        supports_check_mode=True,
    )
    check_options(module)
    params = module.params
    cli = IdevuvaCli(module)

    card = find_card(module, cli.list_cards(interface=params['interface'], every_card=False))
    wanted = wanted_settings(params, card)
    changes = visible_changes(card, wanted)
    before_user = None
    if card.get('protected') and wanted['protected'] and params['user'] is not None:
        changes, before = changes_of_protected_card(cli, params, card, wanted)
        before_user = before.get('user')

    outcome = dict(changed=bool(changes), changes=changes, card=card)
    if module._diff:
        outcome['diff'] = diff_view(card, wanted, changes, before_user)
    if not changes or module.check_mode:
        module.exit_json(**outcome)

    arguments, secrets = set_arguments(params, card, wanted, changes)
    result = cli.run(arguments, stdin_lines=secrets, interface=card.get('interface'))
    row = result.data if isinstance(result.data, dict) else None
    if row is not None:
        outcome['result'] = row
        reported = row.get('reported')
        if isinstance(reported, dict):
            card = dict(card)
            card.update((key, reported[key]) for key in ('dhcp', 'ip', 'mask', 'gateway', 'protected')
                        if key in reported)
            outcome['card'] = card
    if not result.ok:
        # Sent but not taken: the card may still have changed (not verified).
        outcome['changed'] = row is not None and row.get('result') == 'not-verified'
        cli.fail(result, 'card %s (serial "%s") did not take its settings' % (card['mac'], card.get('serial')),
                 **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
