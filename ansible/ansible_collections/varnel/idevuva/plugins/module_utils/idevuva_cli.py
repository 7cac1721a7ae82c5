# -*- coding: utf-8 -*-
# Copyright: Idevuva developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Runs idevuva-cli for the modules of this collection.

Every call asks for JSON output; the program's exit status says how it went
(0 done, 1 a card failed, 2 bad usage or input: nothing was sent) and each of
its problems is one line on standard error. A search that could not reach an
interface it was to search also ends with 1, after what it found, each such
interface said on a line of its own: the modules then fail with those words. Passwords go to the program on its
standard input (--password-file -, --login-password-file -, or a sheet given to
apply as -), never in its arguments, which every local user can read.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

EXIT_DONE = 0
EXIT_CARD_FAILED = 1
EXIT_BAD_INPUT = 2

# The options every module of the collection takes.
COMMON_ARGUMENT_SPEC = dict(
    executable=dict(type='path', default='idevuva-cli'),
    interface=dict(type='str'),
)

PROBLEM_PREFIX = 'idevuva-cli: '

# The line of an interface a search could not reach, in either language of the program.
UNSEARCHED = re.compile(u'^(?:Interface|A interface) (\\S+) (?:could not be searched|'
                        u'n\u00e3o p\u00f4de ser pesquisada): ')


def normal_address(text):
    """An address as idevuva-cli reports it (no leading zeros), to compare it with a
    card's; any other text is left as it is, for idevuva-cli to judge (it refuses a
    bad address with its own message, and nothing is sent)."""
    parts = (text or '').split('.')
    if len(parts) != 4 or not all(part.isdigit() and part.isascii() for part in parts):
        return text
    return '.'.join(str(int(part)) for part in parts)


def normal_mac(text):
    """A MAC address as idevuva-cli reports it: upper case, colons."""
    return (text or '').strip().upper().replace('-', ':')


class CliResult(object):
    """One run of idevuva-cli: its status, its output and its problem lines."""

    def __init__(self, command, rc, stdout, stderr):
        self.command = command
        self.rc = rc
        self.stdout = stdout
        self.stderr = stderr
        self.problems = []
        for line in stderr.splitlines():
            line = line.rstrip()
            if line:
                self.problems.append(line[len(PROBLEM_PREFIX):] if line.startswith(PROBLEM_PREFIX) else line)
        self.data = None
        if stdout.strip():
            try:
                self.data = json.loads(stdout)
            except ValueError:
                self.data = None

    @property
    def ok(self):
        return self.rc == EXIT_DONE

    def unsearched_interfaces(self):
        """The interfaces the program's search could not reach, as it named them."""
        names = []
        for problem in self.problems:
            match = UNSEARCHED.match(problem)
            if match and match.group(1) not in names:
                names.append(match.group(1))
        return names

    def reason(self):
        """The program's own words for what went wrong."""
        if self.problems:
            return '; '.join(self.problems)
        return 'idevuva-cli ended with status %d and said nothing' % self.rc

    def status_text(self):
        if self.rc == EXIT_DONE:
            return 'done'
        if self.rc == EXIT_CARD_FAILED:
            return 'a card failed'
        if self.rc == EXIT_BAD_INPUT:
            return 'bad usage or input, nothing was sent'
        if self.rc == 127:
            return 'the program could not be started'
        return 'idevuva-cli ended with status %d' % self.rc


class IdevuvaCli(object):
    """Calls idevuva-cli (or the program named by the option executable)."""

    def __init__(self, module):
        self.module = module
        self.program = self._find(module.params['executable'])

    def _find(self, name):
        if os.sep in name:
            if not (os.path.isfile(name) and os.access(name, os.X_OK)):
                self.module.fail_json(msg='executable %s is not a program that can be run' % name)
            return name
        path = self.module.get_bin_path(name, required=False)
        if path is None:
            self.module.fail_json(
                msg='%s is not on the PATH of the managed machine: install the package idevuva '
                    '(or name the program with the option executable)' % name)
        return path

    def run(self, arguments, stdin_lines=None, interface=None, stdin_data=None):
        """Runs the program with `arguments`; `stdin_lines` (secrets or a sheet) go to
        its standard input, one per line, or `stdin_data` (bytes) as it is. Standard
        input is always a pipe, never the terminal, so that the program never asks
        anything."""
        command = [self.program] + list(arguments)
        if interface:
            command += ['--interface', interface]
        data = stdin_data if stdin_data is not None else ''.join('%s\n' % line for line in (stdin_lines or []))
        # An empty pipe when there is nothing to say: run_command leaves standard
        # input alone unless it has data to give.
        rc, stdout, stderr = self.module.run_command(command, data=data or '\n', binary_data=True)
        return CliResult(command, rc, stdout, stderr)

    def fail(self, run, what, **extra):
        """Ends the module with the program's reason; `run` is the CliResult."""
        extra.setdefault('rc', run.rc)
        extra.setdefault('stderr_lines', run.problems)
        self.module.fail_json(msg='%s: %s (%s)' % (what, run.reason(), run.status_text()), **extra)

    def fail_if_unsearched(self, run, **extra):
        """Ends the module when the program's search could not reach an interface: what it
        found is not every card. `extra` joins the failure, with incomplete: true and the
        interfaces."""
        interfaces = run.unsearched_interfaces()
        if run.rc != EXIT_CARD_FAILED or not interfaces:
            return
        extra.update(incomplete=True, interfaces=interfaces)
        self.fail(run, 'the search could not reach every interface', **extra)

    def list_cards(self, interface=None, wait=None, every_card=True):
        """The cards that answer a search (the list of `idevuva-cli list --json`). With
        `every_card` an interface the search could not reach fails the module; without,
        the cards found are enough (a module that looks for one card)."""
        arguments = ['list', '--json']
        if wait:
            arguments += ['--wait', '%g' % wait]
        result = self.run(arguments, interface=interface)
        if every_card:
            self.fail_if_unsearched(result, cards=result.data if isinstance(result.data, list) else [])
        elif result.unsearched_interfaces() and isinstance(result.data, list):
            return result.data
        if not result.ok or not isinstance(result.data, list):
            self.fail(result, 'the search for cards failed')
        return result.data
