#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: tests/fuzz/<target>/corpus/<name>.

Each seed is a small, valid input of the format its target reads, so that a short run
starts from inputs that pass the first checks instead of finding them by chance. Run it
after changing a format; the files it writes are committed.
"""
import pathlib
import shutil
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent


def i32(value):
    return struct.pack("<i", value)


def cp1251(text):
    return text.encode("cp1251")


# --- the tag reader: market requests and call-history records in code page 1251

def xml_seeds():
    return {
        "request": cp1251('<request id="12" caption="Пшеница 3 класс"><price>9500</price>'
                          '<note caption="a &amp; b"/></request>'),
        "calls": cp1251('<calls><call id="-1" caption="Иванов" time="1700000000"/>'
                        '<call id="9223372036854775807"/></calls>'),
        "unclosed": b'<a caption="x"><b>text',
    }


# --- readers of message-server units (first byte picks the reader)

def nemb_header(sender=501, number=7, msg_type=300):
    return i32(sender) + i32(1) + i32(number) + i32(msg_type) + i32(1700000000) + i32(0)


def protocol_seeds():
    body = nemb_header() + b"hello"
    packed = zlib.compress(body)
    return {
        "nemb-body": b"\x00" + i32(len(body)) + body,
        "nemb-compressed": b"\x00" + struct.pack("<I", len(packed) | 0x80000000) + packed,
        "records": b"\x01" + i32(len(body)) + body + i32(24) + nemb_header(number=8),
        "inflate": b"\x02" + zlib.compress(b"inflated text " * 4),
        "proxy-head": b"\x03HTTP/1.1 407 Proxy Authentication Required\n"
                      b"Proxy-Authenticate: Digest realm=\"proxy\", nonce=\"abc\"\n"
                      b"Content-Length: 12\nTransfer-Encoding: chunked\n",
        "digest": b"\x04realm=\"proxy\", nonce=\"dcd98b7102dd2f0e\", qop=\"auth,auth-int\", "
                  b"algorithm=MD5, opaque=\"5ccc069c403ebaf9\", stale=false",
    }


def body_reader_seeds():
    string = i32(5) + b"hello"
    ref = b"\x01" + i32(2) + i32(99)
    return {
        # header word, then (selector byte, value) pairs: int, string, reference
        "walk": i32(0x0201) + b"\x00" + i32(42) + b"\x01" + string + b"\x02" + ref,
        "short-header": i32(0x0101) + b"\x03" + i32(24) + nemb_header(),
        "cut-string": i32(0x0101) + b"\x01" + i32(1000) + b"abc",
    }


# --- catalog change messages: chunks of flags, 16-bit length, message

def catalog_record(op, table, body):
    return bytes([op, table]) + struct.pack("<H", len(body)) + body


def texts(name, content):
    n, c = cp1251(name), cp1251(content)
    return i32(len(n)) + i32(len(c)) + n + c


def catalog_message(*records):
    return b"HDR!" + b"".join(records)


def chunk(message, date=1, before=False):
    return bytes([(0x80 if before else 0) | date]) + struct.pack("<H", len(message)) + message


def catalog_seeds():
    ins, upd, dele = 1, 2, 3
    catalog = lambda op, cid, name="": catalog_record(
        op, 1, i32(cid) + (b"" if op == dele else i32(0) + texts(name, "")))
    element = lambda op, cid, eid, name="", content="": catalog_record(
        op, 2, i32(eid) + i32(cid) + (b"" if op == dele else texts(name, content)))
    link = lambda op, c1, e1, c2, e2, tag=0: catalog_record(
        op, 3, i32(e1) + i32(c1) + i32(e2) + i32(c2) + i32(tag))
    tree = catalog_message(
        catalog(ins, 3, "Регионы"),
        element(ins, 3, 10, "Юг", "<el_priority>2</el_priority>"),
        element(ins, 3, 11, "Прочие"),
        element(ins, 1, 20, "ООО Зерно", "<phone>+7 495 123-45-67</phone>"),
        link(ins, 3, 10, 1, 20, 1),
        link(ins, 3, 11, 1, 20))
    people = catalog_message(
        element(ins, 2, 5001, "Иванов", "<lastname>Иванов</lastname><firstname>Иван</firstname>"
                "<alias>ivan</alias><defaultphone>mobile</defaultphone><mobile>89001234567</mobile>"),
        element(ins, 2, 5002, "Петров", "<hide>1</hide>"),
        element(ins, 10, 30, "Отдел"),
        link(ins, 10, 30, 2, 5001, 1))
    changes = catalog_message(
        element(upd, 3, 10, "Юг и Кавказ", "<el_style>catFontStyle:fsBold;</el_style>"),
        element(dele, 1, 20),
        link(dele, 3, 11, 1, 20),
        link(upd, 3, 10, 1, 20, 0),
        element(ins, 3, 12, "Центр"),
        element(dele, 3, 12))
    bonds = catalog_message(
        element(ins, 28, 1, "Группа", ""),
        element(ins, 28, 2, "", "<bond_issuer>Минфин</bond_issuer><issue_number>26</issue_number>"),
        element(ins, 47, 3, "Акция", ""),
        element(ins, 4, 40, "Шаблон", "<OVANT_DE_DOCUMENT_TYPE>card</OVANT_DE_DOCUMENT_TYPE>"),
        link(ins, 28, 1, 28, 2))
    return {
        "tree": chunk(tree),
        "people": chunk(people),
        "changes-after-tree": chunk(tree, 1, True) + chunk(changes, 2),
        "same-key-twice": chunk(catalog_message(element(ins, 3, 10, "a")), 5)
                          + chunk(catalog_message(element(upd, 3, 10, "b"), element(dele, 3, 10)), 3),
        "bonds-and-skins": chunk(bonds),
        "cut-record": chunk(catalog_message(element(ins, 3, 10, "Юг"))[:-3]),
    }


# --- BBCode: a mode byte (bit 7: highlighter, low bits options or language), UTF-8 text

def bbcode_seeds():
    render, smileys = 0x3F, 0x40
    highlight = lambda language: bytes([0x80 | language])
    return {
        "styles": bytes([render]) + "[b]Пшеница[/b] [i]3 класс[/i] [u]x[/u] [s]y[/s] "
                  "[color=red]цена[/color] [bgcolor=#FFFF00]x[/bgcolor] [size=150%]big[/size]"
                  .encode(),
        "links": bytes([render]) + b"[url=http://grain.example/a]offer[/url] www.a.ru, "
                 b"b@c.ru <https://x.example/y> mailto:q@r.st",
        "code": bytes([render]) + b"text\r\n[code=php]<?php echo \"$a\"; ?>[/code]\r\n"
                b"[pas]begin end;[/pas][code]plain[/code][code=xml]<a b=\"1\"/>[/code]",
        "smileys": bytes([render | smileys]) + b"hi :-) x:Sy (beer) ;) [b]:-D[/b]",
        "plain-options": bytes([0]) + b"[b]kept[/b] www.a.ru",
        "bbcode": highlight(0) + b"[b]x[/b] [unknown] [ spaced]",
        "ini": highlight(1) + b"[Section]\r\nKey=Value\r\n; comment\nother line",
        "pas": highlight(2) + b"property X: Integer read FX write FX; // note\r\n"
               b"s := 'it''s'; { block } (* old *) $FF #13",
        "php": highlight(3) + b"<?php $a = \"x $b y\"; echo 'q\\'s'; # c\n// d\n/* e */ A::b(); ?>",
        "xml": highlight(4) + b"<!-- c --><?xml version=\"1.0\"?><a b=\"1\" c='2' d=e/>"
               b"<script>if (a < b) x();</script><!DOCTYPE html>",
    }


# --- element descriptions: skin, then the edit block of values

def template_seeds():
    edit = ("<edit Version=\"1.0\">\r\n<company_name>ООО \"Зерно\" & Ко</company_name>\r\n"
            "<count_row>2</count_row>\r\n<row_0>первый</row_0>\r\n<date>5.3.2010</date>\r\n"
            "<site>www.grain.example, b.example</site>\r\n<mail>a@b.ru</mail>\r\n"
            "<flag>1</flag>\r\n<kind>2</kind>\r\n<day>40000</day>\r\n</edit>\r\n")
    skin = ("<html><body><h1><INPUT TYPE=\"TEXT\" NAME=\"company_name\"></h1>"
            "<MULTIPLY NAME=\"row\" MULTIPLYTYPE=\"tr\" CAPTION=\"<b>Строки</b>\">"
            "<td><INPUT TYPE=\"TEXT\" NAME=\"row_%d\" MANDATORY></td></MULTIPLY>"
            "<HIDEIFEMPTY TAGNAME=\"flag\" EMPTYVALUE=\"0\">флаг</HIDEIFEMPTY>"
            "<INPUT TYPE=\"DATE\" NAME=\"date\"> <INPUT TYPE=\"TEXT\" EDITTYPE=\"href\" NAME=\"site\">"
            "<INPUT TYPE=\"TEXTAREA\" EDITTYPE=\"email\" NAME=\"mail\">"
            "<INPUT TYPE=\"CHECKBOX\" NAME=\"flag\"><INPUT TYPE=\"SELECT\" NAME=\"kind\" "
            "VALUES=\"1|2\" OPTIONS=\"один|два\"><INPUT TYPE=\"BUTTON\" EDITTYPE=\"date_int\" "
            "NAME=\"day\"><INPUT TYPE=\"PASSWORD\" NAME=\"p\"><TEXT NAME=\"company_name\">"
            "</body></html>")
    return {
        "card": (skin + edit).encode(),
        "values-only": edit.encode(),
        "periods": ("<MULTIPLY NAME=\"coupon_period\"><i>%d</i></MULTIPLY>"
                    "<edit ><count_coupon_period>3</count_coupon_period></edit>").encode(),
        "no-edit-block": b"<p>just a skin <INPUT TYPE=\"HIDDEN\" NAME=\"x\" FORMULA=\"y\"></p>",
    }


# --- smileys: text with codes, inside words too

def smile_seeds():
    return {
        "codes": b"hi :-) :) :-( ;-) ;) :-D 8-) :^! (beer) (tea) @-> (F) :-[ |-)",
        "in-words": "x:Sy привет:-*пока (inlove)(wasntme)".encode(),
        "lines": b"first :-P\nsecond (*)\n(glass) :$ :^) |( :-X",
    }


# --- settings files in code page 1251

def ini_seeds():
    return {
        "profile": cp1251("[Options]\r\nShowSmiles=1\r\n  Width = 640 \r\nCaption=\"  Окно  \"\r\n"
                          "; comment\r\nNoEquals\r\n\r\n[окно сообщений]\r\nключ=значение\r\n"),
        "lf-no-final-break": b"[a]\nx=1\nX=2\n[A]\ny=$1F\nz=0x10",
        "odd": b"=nokey\n[unclosed\n[s] ]\nk='q'\n\x98\xff=\x00",
    }


# --- proxy replies: settings byte (kind, credentials, target by address), replies

def proxy_seeds():
    socks4, socks5, http, creds, address = 0, 1, 2, 4, 8
    ok5 = b"\x05\x00\x00\x01" + bytes([127, 0, 0, 1]) + b"\x1f\x90"
    return {
        "socks4-granted": bytes([socks4]) + b"\x00\x5a\x1f\x90\x7f\x00\x00\x01",
        "socks4-refused": bytes([socks4]) + b"\x00\x5b" + b"\x00" * 6,
        "socks5-open": bytes([socks5]) + b"\x05\x00" + ok5,
        "socks5-password": bytes([socks5 | creds]) + b"\x05\x02\x01\x00" + ok5,
        "socks5-name-reply": bytes([socks5 | address]) + b"\x05\x00\x05\x00\x00\x03\x09"
                             b"proxy.lan\x1f\x90",
        "socks5-ipv6-reply": bytes([socks5]) + b"\x05\x00\x05\x00\x00\x04" + b"\x00" * 15
                             + b"\x01\x1f\x90",
        "socks5-refused": bytes([socks5]) + b"\x05\x00\x05\x05\x00\x01" + b"\x00" * 6,
        "http-open": bytes([http]) + b"HTTP/1.0 200 Connection established\r\n\r\n",
        "http-basic": bytes([http | creds]) + b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                      b"Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 5\r\n\r\n"
                      b"denied|next|HTTP/1.1 200 OK\r\n\r\n",
        "http-digest": bytes([http | creds]) + b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                       b"Proxy-Authenticate: Digest realm=\"proxy\", nonce=\"abc123\", "
                       b"qop=\"auth\", algorithm=MD5, opaque=\"xyz\"\r\n"
                       b"Transfer-Encoding: chunked\r\n\r\n4\r\nnope\r\n0\r\n\r\n"
                       b"|next|HTTP/1.1 200 OK\r\n\r\n",
        "http-refused": bytes([http]) + b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
    }


# --- login: everything the message server sends on a new connection

def login_seeds():
    hello = b"\x52" + i32(770) + i32(0) + i32(1) + i32(2) + i32(1700000000)
    ok, err, new_sk, public_key, invalid_sk, hsk, rnemb = 1, 2, 5, 6, 7, 8, 32
    key = bytes([0xC3] + [0x5A] * 126 + [0x01]) + b"\x01\x00\x01"
    return {
        "stored-key": hello + bytes([ok, ok, ok]),
        "new-session-key": hello + bytes([ok, ok, new_sk]) + bytes(range(16)) + i32(77),
        "public-key": hello + bytes([ok, public_key]) + i32(len(key)) + key + bytes([hsk])
                      + i32(1234),
        "refused-keys": hello + bytes([ok, public_key]) + i32(len(key)) + key
                        + bytes([invalid_sk, invalid_sk, hsk]) + i32(5),
        "server-error": hello + bytes([err]) + i32(17) + i32(0) + i32(0),
        "pushed-first": hello + bytes([rnemb]) + i32(24) + nemb_header() + bytes([ok, ok, ok]),
        "short-key": hello + bytes([ok, public_key]) + i32(16) + b"\x01" * 16,
    }


# --- the WAV reader of the messenger's sounds

def wav(channels, bits, rate, frames, extra_chunk=b""):
    block = channels * bits // 8
    data = bytes((i * 37) & 0xFF for i in range(frames * block))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunk
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_seeds():
    return {
        "mono16": wav(1, 16, 8000, 16),
        "stereo8": wav(2, 8, 11025, 16),
        "listchunk": wav(1, 16, 22050, 8, b"LIST" + struct.pack("<I", 3) + b"abc\0"),
        # Damaged as copies and writers leave them: cut in the data, sizes that lie.
        "cutdata": wav(2, 16, 44100, 32)[:-50],
        "fmtlieslong": lying_size(wav(1, 16, 8000, 16), b"fmt ", 0x7FFFFFF0),
        "fmtliesshort": lying_size(wav(1, 8, 8000, 16), b"fmt ", 8),
        "datalies": lying_size(wav(1, 16, 16000, 16), b"data", 0xFFFFFFFF),
        "hugechunkfirst": wav(1, 16, 8000, 8, b"junk" + struct.pack("<I", 0xFFFFFFF0)),
    }


def lying_size(data, chunk, size):
    at = data.index(chunk) + 4
    return data[:at] + struct.pack("<I", size) + data[at + 4:]


def comment_record(element, catalog, text, kind=123):
    body = cp1251(text)
    return bytes([1, 1, 0, kind]) + b"".join(i32(v) for v in (element, catalog, 0, 0, 0))\
        + i32(len(body)) + body


def call_history_text(lines):
    body = cp1251("\r\n".join(lines))
    return bytes([1, 1, 0, 123]) + i32(len(body)) + body


def comment_record_seeds():
    return {
        "comment": comment_record(7001, 2, "Надёжный партнёр"),
        "emptied": comment_record(7001, 2, ""),
        "calls": call_history_text([
            '<add data="10:7002:2:0:1:1700000900:30:+74957654321#12" />',
            '<del id="30" />',
            '<clearall id="2" />',
        ]),
    }


# --- notes in RTF: the reader's fixture documents, and inputs at its bounds

def rtf_seeds():
    fixtures = HERE.parent / "controls" / "data" / "rtf"
    seeds = {path.stem: path.read_bytes() for path in sorted(fixtures.glob("*.rtf"))}
    seeds.update({
        "deep": b"{\\rtf1 " + b"{\\b " * 99 + b"x" + b"}" * 99 + b"}",
        "binary": b"{\\rtf1 a{\\*\\blipuid\\bin6 }{\\'}b}\\bin0 c}",
        "unicode": b"{\\rtf1\\uc2 \\u-10179\\'3f?\\u-8704??x{\\uc0\\u1044}\\'ff\\'98}",
        "search-text": b"{\\rtf1 caf\\'e9 a\\{b\\}c x{\\b y}z\\par\r\nW\\'zz\\",
    })
    return seeds


# --- note records: added, changed and deleted bodies

def note_record(kind, note_id, mod_time=0, name="", content_type=0, content=b""):
    body = bytes([1, 1, 0, kind]) + i32(note_id)
    if kind == 124:
        return body
    name_bytes = cp1251(name)
    return (body + i32(mod_time) + i32(len(name_bytes)) + name_bytes + bytes([content_type])
            + i32(len(content)) + content)


def note_record_seeds():
    return {
        "added": note_record(122, 531000000, 531000100, "Сделка", 0,
                             b"{\\rtf1\\ansi \\'cf\\'f8\\'e5\\'ed\\'e8\\'f6\\'e0\\par}"),
        "changed": note_record(123, 531000000, 531000200, "", 1, cp1251("Пшеница")),
        "deleted": note_record(124, 531000000),
    }


# --- tagged text: the account server's login answers

def tagged_text_seeds():
    return {
        "ok": b"<answer><status>OK</status><ovantid>45001</ovantid><spwd>0a1b2c</spwd>"
              b"<rights>trade[20]view</rights></answer>",
        "wait": b"<status>WAIT</status><wait>30</wait><url>https://a.example/x</url>",
        "error": "<status>ERROR</status><errormsg>Неверный пароль</errormsg>".encode(),
        "unclosed": b"<status>OK<ovantid>7</ovantid><wait>",
    }


# --- stored objects: the tag lists of the server copy and the local store

def stored_object_seeds():
    return {
        "store": b'<501 date="1700000000">call "him"</501>\r\n<502 date="5"></502>\r\n',
        "server-copy": "<7001>1</7001><7002>Пётр</7002><note>a &amp; b</note>".encode(),
        "unclosed": b'<a date="1">1</a><b>open<c>3</c><a date="x">2</a><e/><?pi?>',
        "nested": b"<a><a>x</a></a><b><c>y</c></b>",
    }


# --- history download: fetch results of short-message records

def fetch_record(msg_type, text, sender=7001, number=1):
    body = nemb_header(sender=sender, number=number, msg_type=msg_type) + text
    return i32(len(body)) + body


def fetch_result(*records):
    data = b"".join(records)
    return struct.pack("<H", len(data)) + data


def history_download_seeds():
    notice = bytes([1, 1, 0, 24]) + i32(16) + i32(9) + i32(1) + i32(9) + i32(2)
    return {
        "messages": b"\x00" + fetch_result(fetch_record(4, cp1251("Привет")),
                                            fetch_record(300, b"other", number=2)),
        "notice": b"\x01" + fetch_result(fetch_record(4, b"hi")) + fetch_result(
            fetch_record(15364, notice, sender=45001, number=3)),
        "long-notice": b"\x00" + fetch_result(fetch_record(15364, bytes([1, 1, 0, 24]) + i32(-1)
                                                            + i32(9) + i32(1))),
        "stopped": b"\x07" + fetch_result(*[fetch_record(4, b"m", number=n) for n in range(6)]),
    }


# --- contact list: its file, and what the service pushes about it

def contact_chunk(kind, text, sender=0):
    return bytes([kind | (sender << 3)]) + struct.pack("<H", len(text)) + text


def group_record(user, text):
    return i32(user) + i32(len(text)) + text


def contact_record_seeds():
    profile = cp1251("DATE=1700000500;RCV=1700000400;VER=2;\r\n[ID=1;FCLR=clGray;]Вне Контактов\r\n"
                     "7003=\r\n[ID=533000001;FCLR=clRed;FSTL=bi;ICON=3;]Трейдеры\r\n7001=Петя\r\n"
                     "7002=\r\n")
    copy = b"\xef\xbb\xbf" + "DATE=1700000900;VER=2;\r\n[ID=2;BGCLR=clYellow;]Сотрудники\r\n"\
        "7001=Пётр\r\n7003=Оля\r\n".encode()
    return {
        "file-and-statuses": b"\x01" + contact_chunk(0, profile)
                             + contact_chunk(0, group_record(7001, b"AWAY") + group_record(7002, b"OnLine"))
                             + contact_chunk(1, b"DND", sender=2),
        "notes": b"\x00" + contact_chunk(2, group_record(7001, "Куплю ячмень".encode()))
                 + contact_chunk(3, b"\xef\xbb\xbfnote", sender=1),
        "server-copy": b"\x00" + contact_chunk(4, copy) + contact_chunk(5, copy)
                       + contact_chunk(6, copy, sender=1),
        "cut-group": b"\x00" + contact_chunk(0, group_record(7001, b"NA")[:-1]),
    }


# --- SIP dialogs: datagrams into the agent, with its own words put in by the target

def sip(*lines, body=b""):
    head = "\r\n".join(lines).encode()
    return head + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body


def sip_chunk(datagram, pause=1):
    return bytes([pause]) + struct.pack("<H", len(datagram)) + datagram


def sip_dialog_seeds():
    sdp = (b"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           b"m=audio 40000 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n")
    ours = ["Via: SIP/2.0/UDP 127.0.0.1:5063;branch=%B", "From: <sip:trader@127.0.0.1>;tag=%T",
            "To: <sip:far@127.0.0.1>;tag=far1", "Call-ID: %C", "CSeq: %S"]
    theirs = ["Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKfar1",
              "From: <sip:far@127.0.0.1>;tag=far1", "To: <sip:trader@127.0.0.1>",
              "Call-ID: in-1@127.0.0.1", "CSeq: 1 INVITE", "Contact: <sip:far@127.0.0.1:5070>"]
    return {
        "register-challenge-ok": b"\x01"
        + sip_chunk(sip("SIP/2.0 401 Unauthorized", *ours,
                        'WWW-Authenticate: Digest realm="127.0.0.1", nonce="abc", algorithm=MD5'))
        + sip_chunk(sip("SIP/2.0 200 OK", *ours, "Expires: 3600")),
        "call-answered-and-ended": b"\x03"
        + sip_chunk(sip("SIP/2.0 200 OK", *ours))
        + sip_chunk(sip("SIP/2.0 180 Ringing", *ours))
        + sip_chunk(sip("SIP/2.0 200 OK", *ours, "Content-Type: application/sdp",
                        "Contact: <sip:far@127.0.0.1:5070>", body=sdp))
        + sip_chunk(sip("BYE sip:trader@127.0.0.1 SIP/2.0", *theirs[:4], "CSeq: 2 BYE"), 30),
        "incoming-call-cancelled": b"\x00"
        + sip_chunk(sip("INVITE sip:trader@127.0.0.1 SIP/2.0", *theirs,
                        "Content-Type: application/sdp", body=sdp))
        + sip_chunk(sip("CANCEL sip:trader@127.0.0.1 SIP/2.0", *theirs[:4], "CSeq: 1 CANCEL"), 50),
    }


# --- codec framing: a byte picking the codec and the lost frames, then the payload

def codec_frame_seeds():
    return {
        "pcmu": b"\x00" + bytes(range(160)),
        "pcma-after-loss": b"\x05" + bytes((i * 7) & 0xFF for i in range(160)),
        "g729-two-frames": b"\x02" + bytes((i * 13) & 0xFF for i in range(20)),
        "g729-odd": b"\x0a" + bytes(range(13)),
    }


# --- RTP packets of a call speaking G.711 mu-law: 16-bit length, packet

def rtp(sequence, payload=bytes(range(160)), first=0x80, kind=0, extra=b""):
    header = bytes([first, kind]) + struct.pack(">HII", sequence, sequence * 160, 0x1234)
    packet = header + extra + payload
    return struct.pack("<H", len(packet)) + packet


def rtp_packet_seeds():
    return {
        "in-order": rtp(1) + rtp(2) + rtp(3),
        "loss-and-late": rtp(10) + rtp(14) + rtp(12) + rtp(200),
        "csrc-padding-extension": rtp(1, first=0x82, extra=i32(1) + i32(2))
                                  + rtp(2, payload=bytes(160) + b"\x00\x00\x03", first=0xA0)
                                  + rtp(3, first=0x90, extra=b"\xbe\xde\x00\x01" + i32(7)),
        "wrong-type-and-version": rtp(1, kind=8) + rtp(2, first=0x40) + struct.pack("<H", 5) + b"\x80" * 5,
    }


# --- forum notices, fetch answers of them and read-marks records (first byte: 0, 1, 2)

def notice(subject, body, kind=23, ref=b""):
    return (bytes([1, 1, 0, kind]) + i32(0) + i32(0) + i32(3) + i32(9) + i32(1) + i32(100)
            + i32(1) + i32(100) + i32(len(subject)) + subject + i32(len(body)) + body + ref)


def forum_record_seeds():
    plain = notice(cp1251("Пшеница"), cp1251("[b]Продам[/b] 3 класс"))
    edit = notice(b"", cp1251("правка"), 26, b"\x03" + i32(1) + i32(100))
    deletion = bytes([1, 1, 0, 24, 1, 1, 0, 23]) + i32(1) + i32(100)
    record = lambda text: i32(24 + len(text)) + nemb_header() + text
    return {
        "notice": b"\x00" + plain,
        "edit": b"\x00" + edit,
        "deletion": b"\x00" + deletion,
        "fetch-answer": b"\x01" + record(plain) + record(edit) + record(deletion),
        "read-marks": b"\x02" + bytes([1, 1, 0, 27, 5]) + b"\x01" + i32(100) + b"\x02" + i32(7),
        "read-marks-long-items": b"\x02" + bytes([1, 1, 0, 27, 9]) + b"\x01" + i32(100) + i32(0),
    }


def tarsk_content(author="2:20001", comment="Самовывоз &lt;быстро&gt; &amp; недорого"):
    return cp1251(
        '<author>\r\n   <id>' + author + '</id>\r\n   <name>Иванов</name>\r\n'
        '   <element caption="Организация">\r\n      <id>1:7</id>\r\n'
        '      <name>ООО &quot;Зерно&quot;</name>\r\n   </element>\r\n</author>\r\n'
        '<tool>\r\n   <id>16:4001</id>\r\n   <name>Пшеница</name>\r\n'
        '   <float caption="Протеин" key="protein">13,5</float>\r\n'
        '   <option caption="Класс" key="class" exkey="c3">3 класс</option>\r\n'
        '   <element caption="Регион происхождения" key="regionfrom">\r\n'
        '      <id>3:62</id>\r\n      <name>Таганрог</name>\r\n   </element>\r\n</tool>\r\n'
        '<body>\r\n   <element caption="Регион">\r\n      <id>3:61</id>\r\n'
        '      <name>Ростовская область</name>\r\n   </element>\r\n'
        '   <basisnames caption="Признаки">Самовывоз, НДС</basisnames>\r\n'
        '   <basislist>18:1,18:2</basislist>\r\n   <theme exkey="sale">Продажа</theme>\r\n'
        '   <costrur>9000,50</costrur>\r\n   <costusd caption="Цена в $">100.25</costusd>\r\n'
        '   <volume caption="Объем">500</volume>\r\n   <comment>' + comment + '</comment>\r\n'
        '   <onlyforterminal>True</onlyforterminal>\r\n</body>\r\n')


def tarsk_body(content, kind=22, ref=b""):
    return bytes([2, 1, 6, kind]) + i32(0) + i32(len(content)) + content + ref


def tarsk_request_seeds():
    return {
        "sale": tarsk_body(tarsk_content()),
        "buy-changed": tarsk_body(cp1251("<body><theme>Покупка</theme><costrur>9000</costrur>"
                                         "</body>"), 21, b"\x03" + i32(1) + i32(77)),
        "no-author": tarsk_body(cp1251("<body><comment>x</comment></body>")),
        "utf8-mark": tarsk_body(b"\xef\xbb\xbf" + "<body><comment>ё</comment></body>".encode()),
    }


def board_xml_seeds():
    return {
        "request-1251": b"\x01" + tarsk_content(),
        "declaration": b"\x02" + '<?xml version="1.0" encoding="windows-1251"?>\r\n'
                                  '<author><phone>+7 863</phone><url>http://a/?b=1&amp;c</url>'
                                  '<email>a@b</email><volume caption="Объем">5</volume>'
                                  '</author>'.encode(),
        "crossed": b"\x00" + b"<author><id>2:1</id></tool>",
    }


TARGETS = {
    "fuzz_xml_parce": xml_seeds,
    "FuzzOvantProtocol": protocol_seeds,
    "FuzzMsgBodyReaders": body_reader_seeds,
    "FuzzCatalogRecords": catalog_seeds,
    "FuzzBBCode": bbcode_seeds,
    "FuzzDescriptionTemplates": template_seeds,
    "FuzzSmiles": smile_seeds,
    "FuzzIniFile": ini_seeds,
    "FuzzProxyReplies": proxy_seeds,
    "FuzzLoginReplies": login_seeds,
    "FuzzWavFile": wav_seeds,
    "FuzzCommentRecords": comment_record_seeds,
    "FuzzRtfText": rtf_seeds,
    "FuzzNoteRecords": note_record_seeds,
    "FuzzTaggedText": tagged_text_seeds,
    "FuzzStoredObjects": stored_object_seeds,
    "FuzzHistoryDownload": history_download_seeds,
    "FuzzContactRecords": contact_record_seeds,
    "FuzzSipDialog": sip_dialog_seeds,
    "FuzzCodecFrames": codec_frame_seeds,
    "FuzzRtpPackets": rtp_packet_seeds,
    "FuzzForumRecords": forum_record_seeds,
    "FuzzTarskRequestBody": tarsk_request_seeds,
    "FuzzBoardXmlTree": board_xml_seeds,
}


def main():
    for target, seeds in TARGETS.items():
        corpus = HERE / target / "corpus"
        if corpus.exists():
            shutil.rmtree(corpus)
        corpus.mkdir(parents=True)
        for name, data in seeds().items():
            (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()
