#!/usr/bin/env python3
# Seeds for the answer parser fuzzer: answers built with the fuzzer's fixed
# session keys (Key_ENC 00..1F, Key_HMAC 20..3F, IV A0..AF).
import hmac, hashlib, os
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
KEY=bytes(range(32)); MAC=bytes(range(0x20,0x40)); IV=bytes(range(0xA0,0xB0))
def enc(p):
    n=32-len(p)%32
    d=bytes([n])*n+p
    e=Cipher(algorithms.AES(KEY),modes.CBC(IV)).encryptor()
    return e.update(d)+e.finalize()
def ln(n):
    if n>255: return bytes([0x82,n>>8,n&255])
    if n>127: return bytes([0x81,n])
    return bytes([n])
def item(tag,v): return tag.to_bytes(3,'big')+ln(len(v))+v
def answer(group,code,items,mac=None):
    term=b'QR0000000001'
    c=b'\xdf\x02\x25'+item(0xDF8204,term)+item(0xDF8208,b'\x00\x00\x05')+item(0xDF8209,b'\x23\x11\x14')+item(0xDF820A,b'\x22\x20\x00')
    d=item(0xDF820D,code)+items
    c+=b'\xdf\x41'+ln(len(d))+d
    if mac is not None:
        m=item(0xDFEF0F,mac); c+=b'\xdf\x6f'+ln(len(m))+m
    body=term+group.to_bytes(3,'big')+ln(len(c))+c
    x=0
    for b in body: x^=b
    return len(body).to_bytes(2,'big')+body+bytes([x])
def data_answer(group,tag,plain,extra=b''):
    ct=enc(plain)
    return answer(group,b'00',item(tag,ct)+extra,hmac.new(MAC,ct,hashlib.sha256).digest())
seeds={
 'header-line': data_answer(0xFF8E54,0xDFE124,b'\x03FIRMA'+bytes(27)+b'\x01'),
 'payment-with-detail': data_answer(0xFF8E02,0xDFE102,bytes.fromhex('05000000000000000000000017'),
     item(0xDFE104,enc(bytes.fromhex('231114222000120003000000001800000000100000000000100000000000000000000000000000000000000003')[:46]))),
 'receipt-details': data_answer(0xFF8E0B,0xDFE10B,bytes(45)+b'\x01'+b'ELMA'+bytes(48),
     item(0xDFE10F,enc(b'\x01\x01'+bytes(11)+b'\x00\x00\x00\x00\x50\x00NAKIT'+bytes(11)))+item(0xDFE120,enc(b'\x01\x01'))),
 'daily-data': data_answer(0xFF8E70,0xDFE170,b'\x11'+bytes(845)),
 'section-list': data_answer(0xFF8E58,0xDFE158,b'\x02'+b'\x01GIDA'+bytes(25)+b'\x02SU'+bytes(27)),
 'refused-07': answer(0xFF8E01,b'07',b''),
 'busy-09': answer(0xFF8E01,b'09',b''),
}
for k,v in seeds.items():
    open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'answer-corpus', k), 'wb').write(v)
