#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware
short_description: Upgrade the firmware of UPS network cards, a few at a time, verified by their version
version_added: 1.6.0
description:
  - Sends one firmware image to the network cards of UPS units on the managed machine's
    Ethernet segments (those named in I(cards), or every card a search finds), with
    C(idevuva-cli firmware --json).
  - The image is checked first (a regular file of at most 64 MiB, its header and its
    hash); a bad image fails the task and nothing is sent.
  - A card that already reports I(version) gets nothing, so a second run reports
    C(changed=false) and sends nothing.
  - The other cards get the image I(parallel) at a time, each over its own connection;
    after each upload the card has I(wait) seconds to answer a search again reporting
    I(version). After I(max_failures) cards failed or did not come back, no more are
    started.
  - A card outside the managed machine's networks, with no address or with an address
    another card has is not sent the image (its site warning is the reason).
  - The task fails, with every card's result, when any card is not C(verified) or
    C(unchanged).
author:
  - Idevuva developers (@varnel)
requirements:
  - The package C(idevuva) on the managed machine (it provides C(idevuva-cli)).
  - The remote user is root or a member of the group C(idevuva); otherwise use C(become).
  - The image on the managed machine, copied there first (see the examples).
extends_documentation_fragment:
  - varnel.idevuva.common
options:
  image:
    description:
      - The firmware image, a file on the managed machine (copy it there first with
        M(ansible.builtin.copy)).
    type: path
    required: true
  version:
    description:
      - The version the cards report once upgraded. A card that reports it already is left
        as it is; an upgraded card must report it to count as C(verified).
    type: str
    required: true
  cards:
    description:
      - The cards to upgrade, each by its MAC address or its serial number.
      - By default every card the search finds.
    type: list
    elements: str
  parallel:
    description: How many cards are upgraded at once (1 to 64).
    type: int
    default: 1
  max_failures:
    description:
      - After this many cards failed or did not come back with I(version), no more are
        started; the rest are reported as C(not-started).
    type: int
    default: 1
  wait:
    description: Seconds each card has, after its upload, to answer a search again (1 to 86400).
    type: int
    default: 180
attributes:
  check_mode:
    support: full
    description: Searches for the cards and lists those that would be upgraded; sends nothing.
  diff_mode:
    support: none
    description: The versions before and after are in the result's I(cards).
notes:
  - One search (2.5 seconds) finds the cards; a card then takes its upload, its restart
    and a search or more to be seen again.
  - For a site of many cards, run the play with C(serial) and C(max_fail_percentage) so
    that one site's failure stops the next sites (see the collection's docs/fleet.md).
seealso:
  - module: varnel.idevuva.card_info
'''

EXAMPLES = r'''
- name: Copy the image to the managed machine
  ansible.builtin.copy:
    src: files/card-2.1.0.bin
    dest: /var/lib/idevuva/card-2.1.0.bin
    mode: "0644"

- name: Upgrade every card of the site, two at a time
  varnel.idevuva.firmware:
    image: /var/lib/idevuva/card-2.1.0.bin
    version: 2.1.0
    parallel: 2
  register: upgraded

- name: Upgrade two cards only, by serial and by MAC
  varnel.idevuva.firmware:
    image: /var/lib/idevuva/card-2.1.0.bin
    version: 2.1.0
    cards:
      - UPS-0001
      - 02:5A:C3:90:00:0B

- name: Which cards would be upgraded
  varnel.idevuva.firmware:
    image: /var/lib/idevuva/card-2.1.0.bin
    version: 2.1.0
  check_mode: true
  register: planned
'''

RETURN = r'''
cards:
  description:
    - One dictionary per card (or per name of I(cards) that no card answered to), as
      C(idevuva-cli firmware --json) gives them.
  returned: always
  type: list
  elements: dict
  contains:
    serial:
      description: The card's serial number (null for a name no card answered to).
      type: str
      sample: UPS-0001
    mac:
      description: The card's MAC address.
      type: str
      sample: 02:5A:C3:90:00:0A
    ip:
      description: The card's address, where the image goes.
      type: str
      sample: 10.1.0.11
    interface:
      description: The managed machine's interface the card answered on.
      type: str
      sample: eno1
    target:
      description: The name from I(cards) that no card answered to (null otherwise).
      type: str
    before:
      description: The version the card reported before.
      type: str
      sample: 2.0.3
    after:
      description: The version it reported after its upload (null when it was not seen).
      type: str
      sample: 2.1.0
    result:
      description:
        - C(verified) (it came back reporting I(version)), C(unchanged) (it reported it
          already; nothing sent), C(planned) (in check mode, it would be upgraded),
          C(not-verified) (it came back with another version, or not in time),
          C(failed) (the upload failed, for a refusal, a piece the card did not acknowledge,
          the upload's deadline or a lost connection), C(not-started) (the failures allowed
          were reached first), C(not-sent) (a site warning), C(not-found).
        - C(answered) (back with the version it had) comes only when no version is expected;
          this module always expects I(version), so it never ends a card that way.
      type: str
      sample: verified
    reason:
      description: Why a card is not C(verified) or C(unchanged) (null otherwise).
      type: str
      sample: reports 2.0.3, not 2.1.0
counts:
  description: How many cards ended with each result.
  returned: when the image was sent or checked
  type: dict
  sample: {verified: 3, answered: 0, unchanged: 1, not-verified: 0, failed: 0, not-started: 0, not-sent: 0, not-found: 0}
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnel.idevuva.plugins.module_utils.idevuva_cli import (
    COMMON_ARGUMENT_SPEC,
    IdevuvaCli,
    normal_mac,
)

GOOD_RESULTS = ('verified', 'unchanged')


def planned_cards(module, found):
    """Check mode: the cards that would be upgraded, from one search."""
    params = module.params
    chosen = []
    if params['cards'] is None:
        chosen = list(found)
    else:
        for name in params['cards']:
            matches = [card for card in found
                       if normal_mac(card.get('mac')) == normal_mac(name) or card.get('serial') == name]
            if len(matches) != 1:
                chosen.append(dict(target=name, result='not-found',
                                   reason='%d cards answer to "%s"' % (len(matches), name)))
            elif matches[0] not in chosen:
                chosen.append(matches[0])
    cards = []
    for card in chosen:
        if card.get('result') == 'not-found':
            cards.append(card)
            continue
        entry = dict((key, card.get(key)) for key in ('serial', 'mac', 'ip', 'interface'))
        entry.update(target=None, before=card.get('firmware'), after=None, reason=None)
        if card.get('firmware') == params['version']:
            entry['result'] = 'unchanged'
        elif card.get('warnings'):
            entry.update(result='not-sent', reason=', '.join(card['warnings']))
        else:
            entry['result'] = 'planned'
        cards.append(entry)
    return cards


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        image=dict(type='path', required=True),
        version=dict(type='str', required=True),
        cards=dict(type='list', elements='str'),
        parallel=dict(type='int', default=1),
        max_failures=dict(type='int', default=1),
        wait=dict(type='int', default=180),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    if params['cards'] is not None and not params['cards']:
        module.fail_json(msg='cards is empty: leave it out for every card found', cards=[])
    cli = IdevuvaCli(module)

    if module.check_mode:
        cards = planned_cards(module, cli.list_cards(interface=params['interface']))
        module.exit_json(changed=any(card['result'] == 'planned' for card in cards), cards=cards)

    arguments = ['firmware', '--json', '--expect-version', params['version'],
                 '--parallel', str(params['parallel']), '--max-failures', str(params['max_failures']),
                 '--wait', str(params['wait'])]
    arguments += params['cards'] if params['cards'] is not None else ['--all']
    arguments.append(params['image'])
    result = cli.run(arguments, interface=params['interface'])
    data = result.data if isinstance(result.data, dict) else {}
    cards = data.get('cards', [])
    outcome = dict(cards=cards, counts=data.get('counts', {}),
                   changed=any(card.get('result') == 'verified' for card in cards))
    cli.fail_if_unsearched(result, **outcome)
    if not result.ok:
        cli.fail(result, 'the firmware upgrade did not reach every card', **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
