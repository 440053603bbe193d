#!/usr/bin/env python3
"""Writes a page-like corpus in code page 936 for the regular-expression benchmark.

Forum-thread pages one after another: HTML markup with long numeric ids, Chinese sentences,
e-mail addresses and QQ numbers glued to Chinese characters, long digit runs (order numbers,
timestamps, phone numbers) and base64 data URIs. The same seed gives the same bytes.

    make_corpus.py OUTPUT [MEGABYTES]
"""
import random
import sys

SEED = 20240611


def gb2312_chars(rng, count):
    """`count` random characters of the first level of GB 2312 (leads B0-D6, all assigned)."""
    out = bytearray()
    for _ in range(count):
        out.append(rng.randint(0xB0, 0xD6))
        out.append(rng.randint(0xA1, 0xFE))
    return bytes(out)


PUNCTUATION = ["，", "。", "！", "？", "：", "、", "“", "”", "（", "）", "…"]
PHRASES = ["联系我", "我的邮箱是", "邮箱", "发到", "谢谢", "楼主好人", "求资源", "扣扣", "加我",
           "顶一下", "已发送", "请查收", "备用邮箱", "群号", "电话", "订单号"]
DOMAINS = ["qq.com", "163.com", "126.com", "sina.com.cn", "yahoo.com.cn", "example.com",
           "mail.example-net.org", "foxmail.com", "sohu.com", "vip.qq.com"]
LOCAL_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789"
BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def gbk(text):
    return text.encode("gbk")


class Corpus:
    def __init__(self, rng):
        self.rng = rng
        self.sentences = [gb2312_chars(rng, rng.randint(4, 40)) for _ in range(4000)]
        self.punctuation = [gbk(p) for p in PUNCTUATION]
        self.phrases = [gbk(p) for p in PHRASES]

    def digits(self, low, high):
        rng = self.rng
        return str(rng.randint(1, 9)) + "".join(rng.choices("0123456789", k=rng.randint(low, high) - 1))

    def address(self):
        rng = self.rng
        parts = ["".join(rng.choices(LOCAL_CHARS, k=rng.randint(2, 10)))
                 for _ in range(rng.choice([1, 1, 1, 2, 3]))]
        local = parts[0] + "".join(rng.choice("._-+") + p for p in parts[1:])
        return (local + "@" + rng.choice(DOMAINS)).encode()

    def chinese(self):
        rng = self.rng
        out = []
        for _ in range(rng.randint(1, 6)):
            out.append(rng.choice(self.sentences))
            roll = rng.random()
            if roll < 0.06:
                out.append(rng.choice(self.phrases) + self.address())  # glued on both sides
            elif roll < 0.10:
                out.append(rng.choice(self.phrases) + self.digits(5, 11).encode())
            elif roll < 0.13:
                out.append(self.digits(16, 40).encode())  # order numbers and the like
            elif roll < 0.16:
                out.append(b" " + self.address() + b" ")
            out.append(rng.choice(self.punctuation))
        return b"".join(out)

    def data_uri(self):
        rng = self.rng
        body = "".join(rng.choices(BASE64, k=rng.randint(800, 12000)))
        return ('<img class="BDE_Image" src="data:image/png;base64,' + body + '==">').encode()

    def post(self, thread, floor):
        rng = self.rng
        post_id = self.digits(12, 12)
        user_id = self.digits(9, 10)
        head = (
            '<div class="l_post j_l_post l_post_bright" data-field=\'{"author":{"user_id":'
            + user_id + ',"user_name":"user' + str(rng.randint(1, 99999)) + '"},"content":{"post_id":'
            + post_id + ',"thread_id":' + thread + ',"post_no":' + str(floor) + '}}\'>\n'
            '<div class="d_author"><a class="p_author_name" href="/home/main?un=user'
            + str(rng.randint(1, 99999)) + '&ie=utf-8&id=tb.1.' + self.digits(8, 8)
            + '" target="_blank">').encode()
        name = rng.choice(self.sentences)[:8]
        body = [head, name, b'</a></div>\n<div id="post_content_', post_id.encode(),
                b'" class="d_post_content j_d_post_content">']
        for _ in range(rng.randint(1, 5)):
            body.append(self.chinese())
            body.append(b"<br>")
        if rng.random() < 0.12:
            body.append(self.data_uri())
        tail = ('</div>\n<span class="tail-info">' + str(floor) + '楼</span><span class="tail-info">2024-0' + str(rng.randint(1, 9))
                + '-1' + str(rng.randint(0, 9)) + ' 1' + str(rng.randint(0, 9)) + ':'
                + str(rng.randint(10, 59)) + '</span></div>\n')
        body.append(gbk(tail))
        return b"".join(body)

    def page(self):
        rng = self.rng
        thread = self.digits(10, 10)
        out = [gbk('<!DOCTYPE html><html><head><meta charset="gbk"><title>'), rng.choice(self.sentences),
               gbk('</title><script>var PageData={"thread":{"thread_id":' + thread
                   + ',"reply_num":' + str(rng.randint(1, 3000)) + '}};</script></head><body>\n')]
        for floor in range(1, rng.randint(20, 40)):
            out.append(self.post(thread, floor))
        out.append(b"</body></html>\n")
        return b"".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    target = int(float(sys.argv[2]) * 1e6) if len(sys.argv) > 2 else 90_000_000
    corpus = Corpus(random.Random(SEED))
    written = 0
    with open(sys.argv[1], "wb") as f:
        while written < target:
            page = corpus.page()
            f.write(page)
            written += len(page)


if __name__ == "__main__":
    main()
