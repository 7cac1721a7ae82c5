#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: card_info
short_description: List the UPS network cards on the managed machine's Ethernet segments
version_added: 1.5.0
description:
  - Searches every usable network interface of the managed machine (or one) for the
    network cards of UPS units, with C(idevuva-cli list --json), and returns every card
    that answered.
  - The search is an Ethernet broadcast of the cards' own protocol (EtherType 0x4444);
    it finds a card whatever its IP settings are, but only on the segments the managed
    machine is attached to (it does not cross routers or VLANs).
  - Never changes anything on a card.
  - When an interface it was to search (the one given, or any usable one) could not be
    searched, the module fails with the words of C(idevuva-cli), and still returns the
    cards found, with I(incomplete) and the I(interfaces) that could not be searched.
author:
  - Idevuva developers (@varnel)
requirements:
  - The package C(idevuva) on the managed machine (it provides C(idevuva-cli)).
  - The remote user is root or a member of the group C(idevuva), which may capture card
    frames; otherwise use C(become).
extends_documentation_fragment:
  - varnel.idevuva.common
options:
  wait:
    description:
      - Keep searching for this many seconds (above 0, at most 3600) and list every card
        that answered any of the searches.
      - By default one search is made; it collects answers for 2.5 seconds.
    type: float
attributes:
  check_mode:
    support: full
    description: The module only reads; it runs the same in check mode.
  diff_mode:
    support: none
    description: Nothing changes, so there is nothing to show.
notes:
  - Supports C(check_mode).
seealso:
  - module: varnel.idevuva.card
  - module: varnel.idevuva.site
'''

EXAMPLES = r'''
- name: List the cards on every interface
  varnel.idevuva.card_info:
  register: found

- name: Show each card's serial number and address
  ansible.builtin.debug:
    msg: "{{ item.serial }} {{ item.mac }} {{ item.ip }} on {{ item.interface }}"
  loop: "{{ found.cards }}"

- name: Search one port for 10 seconds (cards that answer slowly or were switched on late)
  varnel.idevuva.card_info:
    interface: eno2
    wait: 10
  register: found
  become: true
'''

RETURN = r'''
incomplete:
  description:
    - Present, and true, when an interface could not be searched; the module then fails
      and I(cards) holds only what the other interfaces answered.
  returned: when an interface could not be searched
  type: bool
  sample: true
interfaces:
  description: The interfaces that could not be searched, as C(idevuva-cli) names them.
  returned: when an interface could not be searched
  type: list
  elements: str
  sample: [wlan0]
cards:
  description:
    - The cards that answered, one dictionary each, with the keys of C(idevuva-cli list --json).
    - The keys listed here are those of this version; any other key the program gives is
      passed on as it is.
  returned: success, and when an interface could not be searched
  type: list
  elements: dict
  contains:
    serial:
      description: The serial number the card reports (any text; treat it as data).
      type: str
      sample: UPS-0001
    mac:
      description: The card's MAC address, upper case with colons.
      type: str
      sample: 02:5A:C3:90:00:0A
    ip:
      description: The card's IPv4 address.
      type: str
      sample: 10.1.0.11
    mask:
      description: The card's network mask.
      type: str
      sample: 255.255.255.0
    gateway:
      description: The card's default gateway.
      type: str
      sample: 10.1.0.1
    dhcp:
      description: Whether the card takes its address from DHCP.
      type: bool
      sample: false
    protected:
      description: Whether the card's web access is protected by a user and password.
      type: bool
      sample: true
    firmware:
      description: The card's firmware version.
      type: str
      sample: 2.1.0
    interface:
      description: The managed machine's interface the card answered on.
      type: str
      sample: eno1
    warnings:
      description:
        - What the card's address warns about, among the cards of the same search and the
          managed machine's networks; empty when nothing does.
        - C(conflicting-replies) (more than one record answered for the card's MAC
          address in one search, so which one is the card cannot be told, and the other
          modules send it nothing), C(address-conflict) (another card has the address),
          C(computer-address) (the managed machine has it), C(no-address) (0.0.0.0),
          C(outside-network) (outside every network of the interface the card answered
          on, so its page may not open from there).
      type: list
      elements: str
      sample: [outside-network]
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnel.idevuva.plugins.module_utils.idevuva_cli import (
    COMMON_ARGUMENT_SPEC,
    IdevuvaCli,
)


def main():
    argument_spec = dict(COMMON_ARGUMENT_SPEC)
    argument_spec.update(wait=dict(type='float'))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    wait = module.params['wait']
    if wait is not None and not 0 < wait <= 3600:
        module.fail_json(msg='wait must be above 0 and at most 3600 seconds, not %s' % wait)
    cli = IdevuvaCli(module)
    cards = cli.list_cards(interface=module.params['interface'], wait=wait)
    module.exit_json(changed=False, cards=cards)


if __name__ == '__main__':
    main()
