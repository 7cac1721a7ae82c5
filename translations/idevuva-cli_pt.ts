<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>AddressCommand</name>
    <message>
        <source>new cards given addresses from a range</source>
        <translation>endereços de uma faixa para placas novas</translation>
    </message>
    <message>
        <source>Gives the cards named (or every card that needs an address) one address each,
from --from on, skipping every address in use, and writes the plan sheet that
apply reads; the addresses skipped are said with their reasons on standard error.</source>
        <translation>Dá um endereço a cada placa nomeada (ou a cada placa que precisa de um), a partir
de --from, pulando todo endereço em uso, e escreve a planilha de planejamento que
apply lê; os endereços pulados são ditos com seus motivos na saída de erros.</translation>
    </message>
    <message>
        <source>Every card with no address, an address another card or this computer has, or one outside the network of its interface.</source>
        <translation>Toda placa sem endereço, com um endereço de outra placa ou deste computador, ou fora da rede da sua interface.</translation>
    </message>
    <message>
        <source>The first address to give.</source>
        <translation>O primeiro endereço a dar.</translation>
    </message>
    <message>
        <source>The network mask every card gets.</source>
        <translation>A máscara de rede que toda placa recebe.</translation>
    </message>
    <message>
        <source>The gateway every card gets (default: each keeps its own).</source>
        <translation>O gateway que toda placa recebe (padrão: cada uma mantém o seu).</translation>
    </message>
    <message>
        <source>The order the cards take the addresses in: serial (the default), mac, or listed (as the search found them).</source>
        <translation>A ordem em que as placas recebem os endereços: serial (o padrão), mac, ou listed (como a busca as encontrou).</translation>
    </message>
    <message>
        <source>Leave these addresses out: one, or a range A-B; repeat it or separate several with commas.</source>
        <translation>Deixa estes endereços de fora: um, ou uma faixa A-B; repita a opção ou separe várias com vírgulas.</translation>
    </message>
    <message>
        <source>The plan&apos;s cards and the addresses skipped as one JSON document.</source>
        <translation>As placas do planejamento e os endereços pulados em um documento JSON.</translation>
    </message>
    <message>
        <source>name the cards, or give --needing-address (not both)</source>
        <translation>nomeie as placas, ou dê --needing-address (não os dois)</translation>
    </message>
    <message>
        <source>--from needs an IPv4 address, not &quot;%1&quot;</source>
        <translation>--from precisa de um endereço IPv4, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--mask needs a usable network mask, not &quot;%1&quot;</source>
        <translation>--mask precisa de uma máscara de rede utilizável, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 is the broadcast address of its network</source>
        <translation>%1 é o endereço de broadcast da sua rede</translation>
    </message>
    <message>
        <source>--gateway needs an address in the network of --from and --mask, not &quot;%1&quot;</source>
        <translation>--gateway precisa de um endereço na rede de --from e --mask, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--order takes serial, mac or listed, not &quot;%1&quot;</source>
        <translation>--order aceita serial, mac ou listed, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--skip needs an address or a range A-B, not &quot;%1&quot;</source>
        <translation>--skip precisa de um endereço ou de uma faixa A-B, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>no card needs an address</source>
        <translation>nenhuma placa precisa de endereço</translation>
    </message>
    <message numerus="yes">
        <source>the range from %1 has %n free address(es), and %2 card(s) need one</source>
        <translation>
            <numerusform>a faixa a partir de %1 tem %n endereço livre, e %2 placa(s) precisam de um</numerusform>
            <numerusform>a faixa a partir de %1 tem %n endereços livres, e %2 placa(s) precisam de um</numerusform>
        </translation>
    </message>
    <message>
        <source>the network&apos;s address</source>
        <translation>o endereço da rede</translation>
    </message>
    <message>
        <source>the broadcast address</source>
        <translation>o endereço de broadcast</translation>
    </message>
    <message>
        <source>the gateway</source>
        <translation>o gateway</translation>
    </message>
    <message>
        <source>this computer&apos;s address</source>
        <translation>o endereço deste computador</translation>
    </message>
    <message>
        <source>card %1</source>
        <translation>placa %1</translation>
    </message>
    <message>
        <source>a row of the plan</source>
        <translation>uma linha do planejamento</translation>
    </message>
    <message>
        <source>seen at this site in the last 30 days</source>
        <translation>visto neste local nos últimos 30 dias</translation>
    </message>
    <message>
        <source>left out (--skip)</source>
        <translation>deixado de fora (--skip)</translation>
    </message>
    <message>
        <source>a host on the segment answers for it</source>
        <translation>um host do segmento responde por ele</translation>
    </message>
    <message>
        <source>skipped %1: %2</source>
        <translation>pulado %1: %2</translation>
    </message>
    <message>
        <source>cannot ask the segment which addresses are in use: %1</source>
        <translation>não foi possível perguntar ao segmento quais endereços estão em uso: %1</translation>
    </message>
</context>
<context>
    <name>ApplyCommand</name>
    <message>
        <source>Print the plan and send nothing.</source>
        <translation>Mostra o plano e não envia nada.</translation>
    </message>
    <message>
        <source>The outcome as one JSON document.</source>
        <translation>O resultado como um documento JSON.</translation>
    </message>
    <message>
        <source>Say how long each phase took, on standard error.</source>
        <translation>Informa quanto durou cada fase, na saída de erro.</translation>
    </message>
    <message>
        <source>the sheet has no card rows</source>
        <translation>a planilha não tem linhas de placas</translation>
    </message>
    <message>
        <source>timing: search %1 ms, commands %2 ms, verifying search %3 ms, total %4 ms</source>
        <translation>tempos: procura %1 ms, comandos %2 ms, procura de verificação %3 ms, total %4 ms</translation>
    </message>
    <message>
        <source>many cards from a spreadsheet (CSV)</source>
        <translation>muitas placas a partir de uma planilha (CSV)</translation>
    </message>
    <message>
        <source>Configures many cards from a spreadsheet saved as CSV (see idevuva-cli(1)).
Columns: serial or mac, and ip, mask, gateway, dhcp, user, password, login_user,
login_password. Nothing is sent when any row is wrong, nor to a card that has its
row&apos;s settings already.</source>
        <translation>Configura muitas placas a partir de uma planilha salva como CSV (veja idevuva-cli(1)).
Colunas: serial ou mac, e ip, mask, gateway, dhcp, user, password, login_user,
login_password. Nada é enviado quando alguma linha está errada, nem a uma placa que
já tem as configurações da sua linha.</translation>
    </message>
    <message>
        <source>Report the cards that do not answer as missing and configure the others.</source>
        <translation>Informa as placas que não respondem como ausentes e configura as outras.</translation>
    </message>
    <message>
        <source>the sheet and the login&apos;s password cannot both be read from standard input</source>
        <translation>a planilha e a senha do login não podem ser lidas ambas da entrada padrão</translation>
    </message>
    <message>
        <source>(--skip-missing applies the others)</source>
        <translation>(--skip-missing aplica as demais)</translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>Compares the cards that answer a search with a site plan: the spreadsheet apply
reads (CSV, see idevuva-cli(1)); - reads it from standard input. Nothing is sent.
Exit status 0 when every planned card is as planned, 1 otherwise.</source>
        <translation>Compara as placas que respondem a uma procura com um planejamento do local: a planilha
que apply lê (CSV, veja idevuva-cli(1)); - a lê da entrada padrão. Nada é enviado.
Código de saída 0 quando toda placa planejada está conforme, 1 caso contrário.</translation>
    </message>
    <message>
        <source>The outcome as one JSON document.</source>
        <translation>O resultado como um documento JSON.</translation>
    </message>
    <message>
        <source>the plan has no card rows</source>
        <translation>o planejamento não tem linhas de placas</translation>
    </message>
    <message>
        <source>as planned</source>
        <translation>conforme</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>difere</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>ausente</translation>
    </message>
    <message>
        <source>unexpected</source>
        <translation>fora do planejamento</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>password differs</source>
        <translation>a senha difere</translation>
    </message>
    <message>
        <source>%1 planned %2, found %3</source>
        <translation>%1: planejado %2, encontrado %3</translation>
    </message>
    <message>
        <source>no card answered the search</source>
        <translation>nenhuma placa respondeu à procura</translation>
    </message>
    <message>
        <source>not in the plan</source>
        <translation>não está no planejamento</translation>
    </message>
    <message>
        <source>the cards compared with a site plan (CSV)</source>
        <translation>as placas comparadas com um planejamento (CSV)</translation>
    </message>
    <message>
        <source>%1 as planned</source>
        <comment>one card</comment>
        <translation>%1 conforme</translation>
    </message>
    <message>
        <source>%1 as planned</source>
        <comment>several cards</comment>
        <translation>%1 conformes</translation>
    </message>
    <message>
        <source>%1 differs</source>
        <comment>one card</comment>
        <translation>%1 difere</translation>
    </message>
    <message>
        <source>%1 differ</source>
        <comment>several cards</comment>
        <translation>%1 diferem</translation>
    </message>
    <message>
        <source>%1 missing</source>
        <comment>one card</comment>
        <translation>%1 ausente</translation>
    </message>
    <message>
        <source>%1 missing</source>
        <comment>several cards</comment>
        <translation>%1 ausentes</translation>
    </message>
    <message>
        <source>%1 unexpected</source>
        <comment>one card</comment>
        <translation>%1 fora do planejamento</translation>
    </message>
    <message>
        <source>%1 unexpected</source>
        <comment>several cards</comment>
        <translation>%1 fora do planejamento</translation>
    </message>
</context>
<context>
    <name>Command</name>
    <message>
        <source>Search only this interface.</source>
        <translation>Procura somente nesta interface.</translation>
    </message>
    <message>
        <source>The user a protected card reports (its password is typed, or read with --login-password-file).</source>
        <translation>O usuário que uma placa protegida informa (a senha é digitada, ou lida com --login-password-file).</translation>
    </message>
    <message>
        <source>The protected card&apos;s password: the first line of FILE (- reads standard input).</source>
        <translation>A senha da placa protegida: a primeira linha de FILE (- lê a entrada padrão).</translation>
    </message>
    <message>
        <source>--login-password-file needs --login</source>
        <translation>--login-password-file precisa de --login</translation>
    </message>
    <message>
        <source>Password of user %1 on the card: </source>
        <translation>Senha do usuário %1 na placa: </translation>
    </message>
    <message>
        <source>--interface %1 is not a usable interface, and none is usable here</source>
        <translation>--interface %1 não é uma interface utilizável, e nenhuma é utilizável aqui</translation>
    </message>
    <message>
        <source>--interface %1 is not a usable interface; usable: %2</source>
        <translation>--interface %1 não é uma interface utilizável; utilizáveis: %2</translation>
    </message>
</context>
<context>
    <name>CommandOptions</name>
    <message>
        <source>Usage: idevuva-cli %1
%2

%3</source>
        <translation>Uso: idevuva-cli %1
%2

%3</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>Mostra esta ajuda.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Opções:</translation>
    </message>
    <message>
        <source>%1 (see idevuva-cli %2 --help)</source>
        <translation>%1 (veja idevuva-cli %2 --help)</translation>
    </message>
    <message>
        <source>Usage: idevuva-cli %1</source>
        <translation>Uso: idevuva-cli %1</translation>
    </message>
    <message>
        <source>Unknown option %1</source>
        <translation>Opção desconhecida %1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 precisa de um valor</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 não aceita valor</translation>
    </message>
    <message>
        <source>
Every command also takes the site record&apos;s options: --record PATH|URL (a
file or postgresql://USER@HOST[:PORT]/DB), --no-record, and --site NAME (see
idevuva-cli(1)).
</source>
        <translation>
Todo comando também aceita as opções do registro do local: --record CAMINHO|URL
(um arquivo ou postgresql://USUÁRIO@HOST[:PORTA]/BANCO), --no-record e --site
NOME (veja idevuva-cli(1)).
</translation>
    </message>
</context>
<context>
    <name>CommandRegistry</name>
    <message>
        <source>Usage: idevuva-cli COMMAND [options]
Finds and configures the network cards of UPS units on the local Ethernet segment.

Commands:
</source>
        <translation>Uso: idevuva-cli COMANDO [opções]
Encontra e configura as placas de rede de nobreaks no segmento Ethernet local.

Comandos:
</translation>
    </message>
    <message>
        <source>
CARD is a MAC address or a serial number. A protected card needs
--login USER. Passwords are never given in the command line: they are typed
on the terminal (without echo), or read from the first line of a file with
--password-file FILE and --login-password-file FILE (- reads standard input,
the login&apos;s password first). Each command has --help; see also idevuva-cli(1).

Exit status: 0 everything succeeded, 1 a card failed, was refused, did not
answer or was skipped, 2 bad usage or bad input (nothing was sent).
</source>
        <translation>
CARD é um endereço MAC ou um número de série. Uma placa protegida precisa de
--login USUÁRIO. Senhas nunca vão na linha de comando: são digitadas no
terminal (sem eco), ou lidas da primeira linha de um arquivo com
--password-file FILE e --login-password-file FILE (- lê a entrada padrão,
a senha do login primeiro). Cada comando tem --help; veja também idevuva-cli(1).

Código de saída: 0 tudo deu certo, 1 uma placa falhou, recusou, não respondeu
ou foi ignorada, 2 uso ou entrada errados (nada foi enviado).
</translation>
    </message>
</context>
<context>
    <name>Console</name>
    <message>
        <source>[y/N]</source>
        <extracomment>The answers taken are y and s (sim) for yes; anything else is no.</extracomment>
        <translation>[s/N]</translation>
    </message>
</context>
<context>
    <name>DiffCommand</name>
    <message>
        <source>what changed since the site&apos;s last visit</source>
        <translation>o que mudou desde a última visita ao local</translation>
    </message>
    <message>
        <source>Searches, and compares the cards found with the site&apos;s last visit in the
record (or with the site as it was at WHEN, an ISO 8601 date or date-time):
new, gone and changed cards, with old -&gt; new for each field. Exit status 0
when nothing differs, 1 when something does, 2 on bad usage or when the
record cannot be read.</source>
        <translation>Procura e compara as placas encontradas com a última visita ao local no
registro (ou com o local como estava em WHEN, uma data ou data e hora ISO 8601):
placas novas, ausentes e alteradas, com antigo -&gt; novo em cada campo. Código de
saída 0 quando nada difere, 1 quando algo difere, 2 em uso incorreto ou quando
o registro não pode ser lido.</translation>
    </message>
    <message>
        <source>Compare with the last visit (last, the default) or with the site at WHEN.</source>
        <translation>Comparar com a última visita (last, o padrão) ou com o local em WHEN.</translation>
    </message>
    <message>
        <source>The differences as a JSON object.</source>
        <translation>As diferenças como um objeto JSON.</translation>
    </message>
    <message>
        <source>new: %1</source>
        <translation>nova: %1</translation>
    </message>
    <message>
        <source>gone: %1</source>
        <translation>ausente: %1</translation>
    </message>
    <message>
        <source>changed: %1: %2</source>
        <translation>alterada: %1: %2</translation>
    </message>
    <message>
        <source>nothing changed</source>
        <translation>nada mudou</translation>
    </message>
    <message>
        <source>--since needs last, or an ISO 8601 date or date-time, not &quot;%1&quot;</source>
        <translation>--since precisa de last, ou de uma data ou data e hora ISO 8601, não &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>FirmwareCommand</name>
    <message>
        <source>cannot open the file</source>
        <translation>não foi possível abrir o arquivo</translation>
    </message>
    <message>
        <source>not a firmware image (header)</source>
        <translation>não é uma imagem de firmware (cabeçalho)</translation>
    </message>
    <message>
        <source>not a firmware image (hash)</source>
        <translation>não é uma imagem de firmware (hash)</translation>
    </message>
    <message>
        <source>the file could not be read</source>
        <translation>não foi possível ler o arquivo</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an IPv4 address</source>
        <translation>&quot;%1&quot; não é um endereço IPv4</translation>
    </message>
    <message>
        <source>%1: %2; nothing sent</source>
        <translation>%1: %2; nada foi enviado</translation>
    </message>
    <message>
        <source>firmware sent</source>
        <translation>firmware enviado</translation>
    </message>
    <message>
        <source>Checks the firmware image FILE (header and hash) and sends it to the cards named by
MAC or serial (or every card a search lists, with --all), N at a time, each waited
for until it answers a search again. A TARGET that is an IPv4 address gets one
upload to TCP port 5270: no search, no verification.</source>
        <translation>Verifica a imagem de firmware FILE (cabeçalho e hash) e a envia às placas indicadas por
MAC ou número de série (ou a todas as placas que uma busca lista, com --all), N por vez,
cada uma aguardada até responder de novo a uma busca. Um TARGET que seja um endereço IPv4
recebe um envio pela porta TCP 5270: sem busca, sem verificação.</translation>
    </message>
    <message>
        <source>Every card the search lists.</source>
        <translation>Todas as placas que a busca lista.</translation>
    </message>
    <message>
        <source>The version the cards report once upgraded: a card reporting it already is left as it is.</source>
        <translation>A versão que as placas informam depois de atualizadas: uma placa que já a informa fica como está.</translation>
    </message>
    <message>
        <source>Cards upgraded at once (1 to 64; default 1).</source>
        <translation>Placas atualizadas ao mesmo tempo (1 a 64; padrão 1).</translation>
    </message>
    <message>
        <source>Start no more cards after K failures (default 1).</source>
        <translation>Não iniciar mais placas depois de K falhas (padrão 1).</translation>
    </message>
    <message>
        <source>Seconds each card has to answer again after its upload (default 180).</source>
        <translation>Segundos que cada placa tem para responder de novo depois do envio (padrão 180).</translation>
    </message>
    <message>
        <source>The results as JSON.</source>
        <translation>Os resultados em JSON.</translation>
    </message>
    <message>
        <source>--expect-version needs a version</source>
        <translation>--expect-version precisa de uma versão</translation>
    </message>
    <message>
        <source>--%1 needs a number from %2 to %3, not &quot;%4&quot;</source>
        <translation>--%1 precisa de um número de %2 a %3, não &quot;%4&quot;</translation>
    </message>
    <message>
        <source>--%1 goes with cards found by a search, not with an address</source>
        <translation>--%1 vale para placas encontradas por uma busca, não para um endereço</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>não é um arquivo comum</translation>
    </message>
    <message>
        <source>larger than %1 MiB</source>
        <translation>maior que %1 MiB</translation>
    </message>
    <message>
        <source>send a firmware image to cards or to an address</source>
        <translation>envia uma imagem de firmware a placas ou a um endereço</translation>
    </message>
    <message>
        <source>Usage: idevuva-cli %1</source>
        <translation>Uso: idevuva-cli %1</translation>
    </message>
    <message>
        <source>An address (%1) is the only target of its upload</source>
        <translation>Um endereço (%1) é o único destino do seu envio</translation>
    </message>
    <message>
        <source>%1 MiB sent, %2 of %3 card done</source>
        <comment>one card</comment>
        <translation>%1 MiB enviados, %2 de %3 placa concluída</translation>
    </message>
    <message>
        <source>%1 MiB sent, %2 of %3 cards done</source>
        <comment>several cards</comment>
        <translation>%1 MiB enviados, %2 de %3 placas concluídas</translation>
    </message>
    <message>
        <source>%1 card: %2</source>
        <comment>one card</comment>
        <translation>%1 placa: %2</translation>
    </message>
    <message>
        <source>%1 cards: %2</source>
        <comment>several cards</comment>
        <translation>%1 placas: %2</translation>
    </message>
    <message>
        <source>Card at %1</source>
        <translation>Placa em %1</translation>
    </message>
</context>
<context>
    <name>FirmwareRollout</name>
    <message>
        <source>the file changed or could not be read during the upload</source>
        <translation>o arquivo mudou ou não pôde ser lido durante o envio</translation>
    </message>
    <message>
        <source>no connection to port %1</source>
        <translation>sem conexão com a porta %1</translation>
    </message>
    <message>
        <source>the card reported an internal error</source>
        <translation>a placa informou um erro interno</translation>
    </message>
    <message>
        <source>the connection was lost during the upload</source>
        <translation>a conexão caiu durante o envio</translation>
    </message>
    <message>
        <source>the upload was stopped</source>
        <translation>o envio foi interrompido</translation>
    </message>
    <message>
        <source>did not answer within %1 s</source>
        <translation>não respondeu em %1 s</translation>
    </message>
    <message>
        <source>reports %1, not %2</source>
        <translation>informa %1, não %2</translation>
    </message>
    <message>
        <source>not started: %1 failure allowed, reached</source>
        <comment>one failure</comment>
        <translation>não iniciada: atingida a %1 falha permitida</translation>
    </message>
    <message>
        <source>not started: %1 failures allowed, reached</source>
        <comment>several failures</comment>
        <translation>não iniciada: atingidas as %1 falhas permitidas</translation>
    </message>
    <message>
        <source>the card did not answer every piece of the image</source>
        <translation>a placa não respondeu a todas as partes da imagem</translation>
    </message>
    <message>
        <source>the upload did not end within its deadline</source>
        <translation>o envio não terminou dentro do prazo</translation>
    </message>
    <message>
        <source>stopped before it answered</source>
        <translation>interrompido antes de ela responder</translation>
    </message>
    <message>
        <source>not started: stopped</source>
        <translation>não iniciado: interrompido</translation>
    </message>
    <message>
        <source>reports the version it had before; give --expect-version to verify</source>
        <translation>informa a versão que tinha antes; use --expect-version para verificar</translation>
    </message>
</context>
<context>
    <name>HistoryCommand</name>
    <message>
        <source>a card&apos;s or a site&apos;s history in the record</source>
        <translation>o histórico de uma placa ou de um local no registro</translation>
    </message>
    <message>
        <source>Shows, newest first, the states a card was seen in and the actions on it,
from the site record: of one card (CARD is a MAC address or a serial
number; a factory MAC write joins the old and the new address), or of
every card of the site --site names. WHEN is an ISO 8601 date or date-time.</source>
        <translation>Mostra, do mais recente ao mais antigo, os estados em que uma placa foi vista e
as ações sobre ela, do registro do local: de uma placa (CARD é um endereço MAC
ou um número de série; uma gravação de MAC de fábrica une o endereço antigo e o
novo), ou de todas as placas do local que --site nomeia. WHEN é uma data ou data
e hora ISO 8601.</translation>
    </message>
    <message>
        <source>Only what happened from WHEN on.</source>
        <translation>Apenas o que aconteceu a partir de WHEN.</translation>
    </message>
    <message>
        <source>The history as a JSON array.</source>
        <translation>O histórico como uma lista JSON.</translation>
    </message>
    <message>
        <source>seen: %1/%2 gateway %3 dhcp %4 protection %5 firmware %6 on %7</source>
        <translation>vista: %1/%2 gateway %3 dhcp %4 proteção %5 firmware %6 em %7</translation>
    </message>
    <message>
        <source>changed: %1</source>
        <translation>alterada: %1</translation>
    </message>
    <message>
        <source>by %1@%2</source>
        <translation>por %1@%2</translation>
    </message>
    <message>
        <source>history needs a CARD or --site NAME</source>
        <translation>history precisa de uma CARD ou de --site NOME</translation>
    </message>
    <message>
        <source>--since needs an ISO 8601 date or date-time, not &quot;%1&quot;</source>
        <translation>--since precisa de uma data ou data e hora ISO 8601, não &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>LinkSession</name>
    <message>
        <source>interface %1 could not be searched: %2</source>
        <translation>a interface %1 não pôde ser pesquisada: %2</translation>
    </message>
</context>
<context>
    <name>ListCommand</name>
    <message>
        <source>Searches every usable interface (or one) for cards and lists them.</source>
        <translation>Procura placas em todas as interfaces utilizáveis (ou em uma) e as lista.</translation>
    </message>
    <message>
        <source>A JSON array for scripts.</source>
        <translation>Um vetor JSON para scripts.</translation>
    </message>
    <message>
        <source>The program&apos;s exported list (CSV).</source>
        <translation>A lista exportada pelo programa (CSV).</translation>
    </message>
    <message>
        <source>Keep searching this long (default: one search, 2.5 s).</source>
        <translation>Procura durante este tempo (padrão: uma procura, 2,5 s).</translation>
    </message>
    <message>
        <source>--json and --csv cannot be combined</source>
        <translation>--json e --csv não podem ser usados juntos</translation>
    </message>
    <message>
        <source>--wait needs a number of seconds above 0 and at most 3600, not &quot;%1&quot;</source>
        <translation>--wait precisa de um número de segundos acima de 0 e no máximo 3600, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the cards that answer a search</source>
        <translation>as placas que respondem a uma procura</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>SÉRIE</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>MASK</source>
        <translation>MÁSCARA</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>GATEWAY</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>PROTECTED</source>
        <translation>PROTEGIDA</translation>
    </message>
    <message>
        <source>FIRMWARE</source>
        <translation>FIRMWARE</translation>
    </message>
    <message>
        <source>INTERFACE</source>
        <translation>INTERFACE</translation>
    </message>
    <message>
        <source>WARNINGS</source>
        <translation>AVISOS</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>The cards as a site plan: the sheet apply and check read, with each card&apos;s settings now (the window&apos;s &quot;Exportar planejamento&quot;).</source>
        <translation>As placas como planejamento: a planilha que apply e check leem, com as configurações atuais de cada placa (o &quot;Exportar planejamento&quot; da janela).</translation>
    </message>
    <message>
        <source>--as-plan cannot be combined with --json or --csv</source>
        <translation>--as-plan não pode ser usado com --json nem com --csv</translation>
    </message>
</context>
<context>
    <name>MaintenanceCommand</name>
    <message>
        <source>Returns one card to its factory settings. Asks first on a terminal; elsewhere
it needs --yes. CARD is a MAC address or a serial number.</source>
        <translation>Volta uma placa às configurações de fábrica. Pergunta antes num terminal; fora dele
precisa de --yes. CARD é um endereço MAC ou um número de série.</translation>
    </message>
    <message>
        <source>Restarts one card. CARD is a MAC address or a serial number.</source>
        <translation>Reinicia uma placa. CARD é um endereço MAC ou um número de série.</translation>
    </message>
    <message>
        <source>Do not ask for confirmation.</source>
        <translation>Não pede confirmação.</translation>
    </message>
    <message>
        <source>factory-reset asks for confirmation: give --yes when not on a terminal</source>
        <translation>factory-reset pede confirmação: use --yes fora de um terminal</translation>
    </message>
    <message>
        <source>card %1 (serial &quot;%2&quot;)</source>
        <translation>placa %1 (número de série &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>%1: skipped: %2</source>
        <translation>%1: ignorada: %2</translation>
    </message>
    <message>
        <source>Reset %1 to its factory settings?</source>
        <translation>Voltar %1 às configurações de fábrica?</translation>
    </message>
    <message>
        <source>%1: factory reset not confirmed; nothing sent</source>
        <translation>%1: volta à configuração de fábrica não confirmada; nada foi enviado</translation>
    </message>
    <message>
        <source>factory reset done</source>
        <translation>configurações de fábrica restauradas</translation>
    </message>
    <message>
        <source>reboot done</source>
        <translation>reiniciada</translation>
    </message>
    <message>
        <source>return a card to its factory settings</source>
        <translation>volta uma placa às configurações de fábrica</translation>
    </message>
    <message>
        <source>restart a card</source>
        <translation>reinicia uma placa</translation>
    </message>
</context>
<context>
    <name>PasswordSource</name>
    <message>
        <source>--password is not taken: a password in the command line is seen by every local user; give %1 FILE (- reads standard input), or leave it out to type it on a terminal</source>
        <translation>--password não é aceito: uma senha na linha de comando é vista por todo usuário local; use %1 FILE (- lê a entrada padrão), ou omita-o para digitá-la em um terminal</translation>
    </message>
    <message>
        <source>--login takes only the user: a password in the command line is seen by every local user; give --login-password-file FILE (- reads standard input), or leave it out to type it on a terminal</source>
        <translation>--login recebe só o usuário: uma senha na linha de comando é vista por todo usuário local; use --login-password-file FILE (- lê a entrada padrão), ou omita-o para digitá-la em um terminal</translation>
    </message>
    <message>
        <source>%1: the password is empty</source>
        <translation>%1: a senha está vazia</translation>
    </message>
    <message>
        <source>%1: cannot read the file: %2</source>
        <translation>%1: não foi possível ler o arquivo: %2</translation>
    </message>
    <message>
        <source>%1: standard input ended before this password&apos;s line</source>
        <translation>%1: a entrada padrão terminou antes da linha desta senha</translation>
    </message>
    <message>
        <source>Type it again: </source>
        <translation>Digite-a de novo: </translation>
    </message>
    <message>
        <source>%1: warning: other users can read the file (mode %2); chmod 600 keeps the password to its owner</source>
        <translation>%1: aviso: outros usuários podem ler o arquivo (modo %2); chmod 600 deixa a senha só para o dono</translation>
    </message>
    <message>
        <source>A password is needed: give %1 FILE (- reads standard input), or type it on a terminal</source>
        <translation>É preciso uma senha: use %1 FILE (- lê a entrada padrão), ou digite-a em um terminal</translation>
    </message>
    <message>
        <source>Typing the password was interrupted</source>
        <translation>A digitação da senha foi interrompida</translation>
    </message>
    <message>
        <source>No password was typed</source>
        <translation>Nenhuma senha foi digitada</translation>
    </message>
    <message>
        <source>The password typed is empty</source>
        <translation>A senha digitada está vazia</translation>
    </message>
    <message>
        <source>The two passwords typed differ</source>
        <translation>As duas senhas digitadas são diferentes</translation>
    </message>
    <message>
        <source>The password typed</source>
        <translation>A senha digitada</translation>
    </message>
    <message>
        <source>%1: cannot read the file: not a regular file (a pipe gives its password on standard input, -)</source>
        <translation>%1: não é possível ler o arquivo: não é um arquivo comum (um pipe entrega a senha pela entrada padrão, -)</translation>
    </message>
</context>
<context>
    <name>RecordCommand</name>
    <message>
        <source>check or prune the site record</source>
        <translation>verificar ou podar o registro do local</translation>
    </message>
    <message>
        <source>check: runs the engine&apos;s integrity check and the record&apos;s own (exit status
0 when it passes, 1 when it finds faults, listed). prune: removes the
searches and the card states that ended before WHEN (an ISO 8601 date or
date-time), and cards left without states; the actions are kept unless
--actions is given.</source>
        <translation>check: executa a verificação de integridade do banco e a do próprio registro
(código de saída 0 quando passa, 1 quando encontra falhas, listadas). prune:
remove as buscas e os estados de placas que terminaram antes de WHEN (uma data
ou data e hora ISO 8601), e as placas que ficaram sem estados; as ações são
mantidas, a menos que --actions seja dado.</translation>
    </message>
    <message>
        <source>prune: what ended before WHEN.</source>
        <translation>prune: o que terminou antes de WHEN.</translation>
    </message>
    <message>
        <source>prune: the actions before WHEN too.</source>
        <translation>prune: também as ações antes de WHEN.</translation>
    </message>
    <message>
        <source>record takes check or prune, not &quot;%1&quot;</source>
        <translation>record aceita check ou prune, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--before and --actions are prune&apos;s</source>
        <translation>--before e --actions são de prune</translation>
    </message>
    <message>
        <source>record prune needs --before WHEN</source>
        <translation>record prune precisa de --before WHEN</translation>
    </message>
    <message>
        <source>--before needs an ISO 8601 date or date-time, not &quot;%1&quot;</source>
        <translation>--before precisa de uma data ou data e hora ISO 8601, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: the record passes its checks</source>
        <translation>%1: o registro passa nas verificações</translation>
    </message>
    <message>
        <source>removed %1 searches, %2 card states, %3 cards and %4 actions</source>
        <translation>removidas %1 buscas, %2 estados de placas, %3 placas e %4 ações</translation>
    </message>
</context>
<context>
    <name>RecordSession</name>
    <message>
        <source>The site record: a file, or postgresql://USER@HOST[:PORT]/DB (default: $IDEVUVA_RECORD, else %1).</source>
        <translation>O registro do local: um arquivo, ou postgresql://USUÁRIO@HOST[:PORTA]/BANCO (padrão: $IDEVUVA_RECORD, senão %1).</translation>
    </message>
    <message>
        <source>Keep nothing in the site record (as IDEVUVA_RECORD=off).</source>
        <translation>Não guardar nada no registro do local (como IDEVUVA_RECORD=off).</translation>
    </message>
    <message>
        <source>The site the search belongs to in the record (default: the network the cards answered on, as 10.203.0.0/24 eth0).</source>
        <translation>O local a que a busca pertence no registro (padrão: a rede em que as placas responderam, como 10.203.0.0/24 eth0).</translation>
    </message>
    <message>
        <source>--record and --no-record exclude each other</source>
        <translation>--record e --no-record se excluem</translation>
    </message>
    <message>
        <source>--site needs a name</source>
        <translation>--site precisa de um nome</translation>
    </message>
    <message>
        <source>; going on without recording</source>
        <translation>; seguindo sem registrar</translation>
    </message>
    <message>
        <source>The record is off (--no-record or %1=off)</source>
        <translation>O registro está desligado (--no-record ou %1=off)</translation>
    </message>
</context>
<context>
    <name>ReportCommand</name>
    <message>
        <source>a site&apos;s handover report from the record</source>
        <translation>o relatório de entrega de um local, a partir do registro</translation>
    </message>
    <message>
        <source>Writes the handover report of a site from the site record: the cards that
answered in the span (addresses, DHCP, protected or not, firmware, first and
last seen, warnings, and the plan&apos;s verdict with --plan), the actions of the
span with their outcomes, and the site&apos;s cards absent from it. It reads the
record and never searches; no password is in it. Without --site: the site
searched last. The span begins at the site&apos;s last visit (its first search on
the day of its last search) or at WHEN, an ISO 8601 date or date-time. The
format is --format&apos;s, else the output file&apos;s extension&apos;s, else PDF; without
--output the report goes to standard output. --date fixes the date made, so
that the same record gives the same report.</source>
        <translation>Escreve o relatório de entrega de um local a partir do registro do local: as placas
que responderam no período (endereços, DHCP, protegida ou não, firmware, vista pela
primeira e pela última vez, avisos, e o veredito do planejamento com --plan), as
ações do período com seus resultados, e as placas do local ausentes dele. Lê o
registro e nunca procura; nenhuma senha vai nele. Sem --site: o local procurado por
último. O período começa na última visita do local (sua primeira procura no dia da
sua última procura) ou em WHEN, uma data ou data e hora ISO 8601. O formato é o de
--format, senão o da extensão do arquivo de saída, senão PDF; sem --output o
relatório vai para a saída padrão. --date fixa a data em que foi feito, para que o
mesmo registro dê o mesmo relatório.</translation>
    </message>
    <message>
        <source>The span from WHEN on, or from the site&apos;s last visit (last-visit, the default).</source>
        <translation>O período a partir de WHEN, ou da última visita do local (last-visit, o padrão).</translation>
    </message>
    <message>
        <source>Each card&apos;s verdict against the plan in FILE (a sheet).</source>
        <translation>O veredito de cada placa diante do planejamento em FILE (uma planilha).</translation>
    </message>
    <message>
        <source>pdf, html, csv or json.</source>
        <translation>pdf, html, csv ou json.</translation>
    </message>
    <message>
        <source>The technician named in the report (default: the account&apos;s full name).</source>
        <translation>O técnico nomeado no relatório (padrão: o nome completo da conta).</translation>
    </message>
    <message>
        <source>The date made, an ISO 8601 date or date-time.</source>
        <translation>A data em que foi feito, uma data ou data e hora ISO 8601.</translation>
    </message>
    <message>
        <source>--since needs last-visit, or an ISO 8601 date or date-time, not &quot;%1&quot;</source>
        <translation>--since precisa de last-visit, ou de uma data ou data e hora ISO 8601, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--date needs an ISO 8601 date or date-time, not &quot;%1&quot;</source>
        <translation>--date precisa de uma data ou data e hora ISO 8601, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>cannot read the plan %1: %2</source>
        <translation>não foi possível ler o planejamento %1: %2</translation>
    </message>
    <message>
        <source>the plan %1 cannot be read: line %2: %3</source>
        <translation>o planejamento %1 não pode ser lido: linha %2: %3</translation>
    </message>
    <message>
        <source>cannot write the report to standard output</source>
        <translation>não foi possível escrever o relatório na saída padrão</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>não foi possível escrever %1: %2</translation>
    </message>
    <message>
        <source>--format needs pdf, html, csv or json, not &quot;%1&quot;</source>
        <translation>--format precisa de pdf, html, csv ou json, não &quot;%1&quot;</translation>
    </message>
    <message>
        <source>there is no record at %1</source>
        <translation>não há registro em %1</translation>
    </message>
    <message>
        <source>Write the report to FILE.</source>
        <translation>Escreve o relatório em FILE.</translation>
    </message>
</context>
<context>
    <name>ResultReport</name>
    <message>
        <source>card %1 (serial &quot;%2&quot;): %3</source>
        <translation>placa %1 (número de série &quot;%2&quot;): %3</translation>
    </message>
</context>
<context>
    <name>SetCommand</name>
    <message>
        <source>Writes one card&apos;s network and access settings and checks that the card took them.
CARD is a MAC address or a serial number. Settings left out keep the card&apos;s values.</source>
        <translation>Grava as configurações de rede e de acesso de uma placa e verifica que a placa as aceitou.
CARD é um endereço MAC ou um número de série. O que não for informado mantém o valor da placa.</translation>
    </message>
    <message>
        <source>Static address.</source>
        <translation>Endereço fixo.</translation>
    </message>
    <message>
        <source>Network mask.</source>
        <translation>Máscara de rede.</translation>
    </message>
    <message>
        <source>Default gateway.</source>
        <translation>Gateway padrão.</translation>
    </message>
    <message>
        <source>Take the address from DHCP.</source>
        <translation>Obtém o endereço por DHCP.</translation>
    </message>
    <message>
        <source>Remove the protection of the card&apos;s web access.</source>
        <translation>Remove a proteção do acesso web da placa.</translation>
    </message>
    <message>
        <source>The outcome as JSON.</source>
        <translation>O resultado em JSON.</translation>
    </message>
    <message>
        <source>Protect the card&apos;s web access: user (the password is typed, or read with --password-file).</source>
        <translation>Protege o acesso web da placa: usuário (a senha é digitada, ou lida com --password-file).</translation>
    </message>
    <message>
        <source>The new password: the first line of FILE (- reads standard input).</source>
        <translation>A nova senha: a primeira linha de FILE (- lê a entrada padrão).</translation>
    </message>
    <message>
        <source>--%1 needs --%2</source>
        <translation>--%1 precisa de --%2</translation>
    </message>
    <message>
        <source>New password for user %1: </source>
        <translation>Nova senha do usuário %1: </translation>
    </message>
    <message>
        <source>one card&apos;s network and access settings</source>
        <translation>as configurações de rede e de acesso de uma placa</translation>
    </message>
    <message>
        <source>Nothing to set: give --dhcp, --ip/--mask/--gateway, --user or --no-protection</source>
        <translation>Nada a configurar: use --dhcp, --ip/--mask/--gateway, --user ou --no-protection</translation>
    </message>
    <message>
        <source>Card %1 (serial &quot;%2&quot;): %3</source>
        <translation>Placa %1 (número de série &quot;%2&quot;): %3</translation>
    </message>
</context>
<context>
    <name>SettingsWords</name>
    <message>
        <source>--dhcp cannot be combined with --ip, --mask or --gateway</source>
        <translation>--dhcp não pode ser usado com --ip, --mask ou --gateway</translation>
    </message>
    <message>
        <source>--no-protection cannot be combined with --user</source>
        <translation>--no-protection não pode ser usado com --user</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not an IPv4 address (four numbers from 0 to 255 with dots between)</source>
        <translation>%1 &quot;%2&quot; não é um endereço IPv4 (quatro números de 0 a 255 separados por pontos)</translation>
    </message>
    <message>
        <source>Static addressing needs --ip, --mask and --gateway</source>
        <translation>O endereçamento estático precisa de --ip, --mask e --gateway</translation>
    </message>
    <message>
        <source>--mask %1 is not a usable network mask (contiguous, /1 to /30)</source>
        <translation>--mask %1 não é uma máscara de rede utilizável (contígua, de /1 a /30)</translation>
    </message>
    <message>
        <source>The card&apos;s present mask %1 is not a usable network mask; give --mask</source>
        <translation>A máscara atual da placa, %1, não é uma máscara de rede utilizável; use --mask</translation>
    </message>
    <message>
        <source>--ip %1 cannot be a card&apos;s address with the mask %2 (it is the network&apos;s or the broadcast address, loopback or multicast)</source>
        <translation>--ip %1 não pode ser o endereço de uma placa com a máscara %2 (é o endereço da rede ou de broadcast, loopback ou multicast)</translation>
    </message>
    <message>
        <source>The card&apos;s present address %1 cannot be a card&apos;s address with the mask %2; give --ip</source>
        <translation>O endereço atual da placa, %1, não pode ser o endereço de uma placa com a máscara %2; use --ip</translation>
    </message>
    <message>
        <source>--gateway %1 is the card&apos;s own address</source>
        <translation>--gateway %1 é o próprio endereço da placa</translation>
    </message>
    <message>
        <source>The card&apos;s present gateway %1 would be the card&apos;s own address; give --gateway</source>
        <translation>O gateway atual da placa, %1, seria o próprio endereço da placa; use --gateway</translation>
    </message>
    <message>
        <source>--gateway %1 is outside the network of %2/%3</source>
        <translation>--gateway %1 está fora da rede de %2/%3</translation>
    </message>
    <message>
        <source>The card&apos;s present gateway %1 is outside the network of %2/%3; give --gateway</source>
        <translation>O gateway atual da placa, %1, está fora da rede de %2/%3; use --gateway</translation>
    </message>
    <message>
        <source>--ip %1 is already used by another card (%2)</source>
        <translation>--ip %1 já é usado por outra placa (%2)</translation>
    </message>
    <message>
        <source>The card&apos;s present address %1 is already used by another card (%2); give --ip</source>
        <translation>O endereço atual da placa, %1, já é usado por outra placa (%2); use --ip</translation>
    </message>
    <message>
        <source>--ip %1 belongs to this computer</source>
        <translation>--ip %1 pertence a este computador</translation>
    </message>
    <message>
        <source>The card&apos;s present address %1 belongs to this computer; give --ip</source>
        <translation>O endereço atual da placa, %1, pertence a este computador; use --ip</translation>
    </message>
    <message>
        <source>--user must not be empty</source>
        <translation>--user não pode ficar em branco</translation>
    </message>
    <message>
        <source>The password must not be empty</source>
        <translation>A senha não pode ficar em branco</translation>
    </message>
    <message>
        <source>The two passwords differ</source>
        <translation>As duas senhas são diferentes</translation>
    </message>
    <message>
        <source>--user takes at most %1 bytes (UTF-8), not %2</source>
        <translation>--user aceita no máximo %1 bytes (UTF-8), não %2</translation>
    </message>
    <message>
        <source>The password takes at most %1 bytes (UTF-8), not %2</source>
        <translation>A senha aceita no máximo %1 bytes (UTF-8), não %2</translation>
    </message>
    <message>
        <source>--user takes neither control characters (NUL, line breaks, escapes) nor bytes that are not UTF-8</source>
        <translation>--user não aceita caracteres de controle (NUL, quebras de linha, escapes) nem bytes que não sejam UTF-8</translation>
    </message>
    <message>
        <source>The password takes neither control characters (NUL, line breaks, escapes) nor bytes that are not UTF-8</source>
        <translation>A senha não aceita caracteres de controle (NUL, quebras de linha, escapes) nem bytes que não sejam UTF-8</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>mask</source>
        <translation>máscara</translation>
    </message>
    <message>
        <source>gateway</source>
        <translation>gateway</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>protected</source>
        <translation>protegida</translation>
    </message>
    <message>
        <source>user</source>
        <translation>usuário</translation>
    </message>
    <message>
        <source>password</source>
        <translation>senha</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>série</translation>
    </message>
    <message>
        <source>firmware</source>
        <translation>firmware</translation>
    </message>
    <message>
        <source>interface</source>
        <translation>interface</translation>
    </message>
    <message>
        <source>warnings</source>
        <translation>avisos</translation>
    </message>
</context>
<context>
    <name>SheetFile</name>
    <message>
        <source>a directory</source>
        <translation>uma pasta</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>um FIFO</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>um dispositivo de caracteres</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>um dispositivo de blocos</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>um socket</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>não é um arquivo</translation>
    </message>
    <message>
        <source>larger than 1 MiB (%1 bytes)</source>
        <translation>maior que 1 MiB (%1 bytes)</translation>
    </message>
    <message>
        <source>not a regular file (%1)</source>
        <translation>não é um arquivo comum (%1)</translation>
    </message>
</context>
<context>
    <name>ShowCommand</name>
    <message>
        <source>one card&apos;s details</source>
        <translation>os detalhes de uma placa</translation>
    </message>
    <message>
        <source>Searches for one card and shows its details, as the window&apos;s details panel
does. CARD is a MAC address or a serial number.</source>
        <translation>Procura uma placa e mostra os seus detalhes, como o painel de detalhes da janela
mostra. CARD é um endereço MAC ou um número de série.</translation>
    </message>
    <message>
        <source>The card as list --json gives it.</source>
        <translation>A placa como list --json a dá.</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Número de série:</translation>
    </message>
    <message>
        <source>MAC address:</source>
        <translation>Endereço MAC:</translation>
    </message>
    <message>
        <source>URL for access:</source>
        <translation>URL para acesso:</translation>
    </message>
    <message>
        <source>Firmware version:</source>
        <translation>Versão de firmware:</translation>
    </message>
    <message>
        <source>Network mask:</source>
        <translation>Máscara de rede:</translation>
    </message>
    <message>
        <source>Default gateway:</source>
        <translation>Default gateway:</translation>
    </message>
    <message>
        <source>Password protected:</source>
        <translation>Protegido por senha:</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>Network interface:</source>
        <translation>Interface de rede:</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Avisos:</translation>
    </message>
</context>
<context>
    <name>WarningWords</name>
    <message>
        <source>conflict</source>
        <translation>conflito</translation>
    </message>
    <message>
        <source>computer&apos;s address</source>
        <translation>endereço do computador</translation>
    </message>
    <message>
        <source>no address</source>
        <translation>sem endereço</translation>
    </message>
    <message>
        <source>outside network</source>
        <translation>fora da rede</translation>
    </message>
    <message>
        <source>conflicting replies</source>
        <translation>respostas divergentes</translation>
    </message>
    <message>
        <source>%1 (with %2)</source>
        <translation>%1 (com %2)</translation>
    </message>
</context>
<context>
    <name>WatchCommand</name>
    <message>
        <source>Start a search every SECONDS (default %1, at least %2).</source>
        <translation>Inicia uma procura a cada SECONDS segundos (padrão %1, no mínimo %2).</translation>
    </message>
    <message>
        <source>--interval needs a number of seconds from %1 to %2, not &quot;%3&quot;</source>
        <translation>--interval precisa de um número de segundos de %1 a %2, não &quot;%3&quot;</translation>
    </message>
    <message>
        <source>search again and again; the changes line by line</source>
        <translation>procura sem parar; as mudanças linha a linha</translation>
    </message>
    <message>
        <source>Searches again and again until stopped (SIGINT or SIGTERM) and writes each
card that appeared, changed or is gone on a line of its own: a JSON object,
or with --format text a line for a person to read.</source>
        <translation>Procura sem parar até ser interrompido (SIGINT ou SIGTERM) e escreve cada
placa que apareceu, mudou ou sumiu em uma linha própria: um objeto JSON,
ou com --format text uma linha para uma pessoa ler.</translation>
    </message>
    <message>
        <source>json (one JSON object per line, the default) or text (a line to read).</source>
        <translation>json (um objeto JSON por linha, o padrão) ou text (uma linha para ler).</translation>
    </message>
    <message>
        <source>--format takes json or text, not &quot;%1&quot;</source>
        <translation>--format aceita json ou text, não &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>WatchText</name>
    <message>
        <source>%1  search failed: %2</source>
        <translation>%1  procura falhou: %2</translation>
    </message>
    <message>
        <source>appeared</source>
        <translation>apareceu</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>mudou</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>sumiu</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sim</translation>
    </message>
    <message>
        <source>no</source>
        <translation>não</translation>
    </message>
    <message>
        <source>none</source>
        <translation>nenhum</translation>
    </message>
    <message>
        <source>%1 %2 -&gt; %3</source>
        <translation>%1 %2 -&gt; %3</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>No command given (see idevuva-cli --help)</source>
        <translation>Nenhum comando informado (veja idevuva-cli --help)</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot; (see idevuva-cli --help)</source>
        <translation>Comando desconhecido &quot;%1&quot; (veja idevuva-cli --help)</translation>
    </message>
    <message>
        <source>%1 must be a whole number of milliseconds from %2 to %3, not &quot;%4&quot;</source>
        <translation>%1 deve ser um número inteiro de milissegundos de %2 a %3, não &quot;%4&quot;</translation>
    </message>
</context>
</TS>
