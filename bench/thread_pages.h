// Generated forum thread pages for the benchmarks that fetch over a real link: markup, Chinese
// posts, names, links and addresses, about `bytes` of UTF-8 each, the same in every run; and a
// local HTTPS server's route that serves them, gzipped when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/compression.h"
#include "support/test_server.h"

namespace qm::bench {

// A small deterministic generator, so every run serves the same pages.
class Random {
  public:
    explicit Random(std::uint64_t seed)
        : state_(seed * 6364136223846793005u + 1442695040888963407u) {}
    std::uint32_t Below(std::uint32_t n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }
    // Small indexes far more often than large ones, as words in text.
    std::uint32_t Skewed(std::uint32_t n) { return Below(1 + Below(n)); }
    std::uint32_t VerySkewed(std::uint32_t n) { return Skewed(1 + Skewed(n)); }

  private:
    std::uint64_t state_;
};

// Common characters of forum posts, UTF-8.
inline constexpr const char* kCharacters =
    "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天"
    "去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同"
    "日手"
    "又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感见明问"
    "力理"
    "尔点文几定本公特做外孩相西果走将月十实向声车全信重三机工物气每并别真打太新比才便夫再书部水像眼"
    "等体"
    "却加电主界门利海受听表德少克代员许稜先口由死安写性马光白或住难望教命花结乐色更拉东神记处让母父"
    "应直"
    "字场平报友关放至张认接告入笑内英军候民岁往何度山觉路带万男边风解叫任金快原吃妈变通师立象数四失"
    "满战"
    "远格士音轻目条呢病始达深完今提求清王化空业思切怎非找片罗钱紶吗语元喜曾离飞科言干流欢约各即指合"
    "反题"
    "必该论交终林请医晚制球决窢传画保读运及则房早院量苦火布品近坐产答星精视五连司巴奇管类未朋且婚台"
    "夜青"
    "北队久乎越观落尽形影红爸百令周吧识步希亚术留市半热送兴造谈容极随演收首根讲整式取照办强石古华諣"
    "拿计"
    "您装似足双妻尼转诉米称丽客南领节衣站黑刻统断福城故历惊脸选包紧争另建维绝树系伤示愿持千史谁准联"
    "妇纪"
    "基买志静阿诗独复痛消社算义竟确酒需单治卡幸兰念举仅钟怕共毛句息功官待究跟穿室易游程号居考突皮哪"
    "费倒"
    "价图具刚脑永歌响商礼细专黄块脚味灵改据般破引食仍存众注笔甚某沉血备习校默务土微娘须试怀料调广蜖"
    "苏显"
    "赛查密议底列富梦错座参八除跑亮假印设线温虽掉京初养香停际致阳纸李纳验助激够严证帝饭忘趣支春集丈"
    "木研"
    "班普导顿睡展跳获艺六波察群皇段急庭创区奥器谢弟店否害草排背止组州朝封睛板角况曲馆育忙质河续哥呼"
    "若推"
    "境遇雨标姐充围案伦护冷警贝著雪索剧啊船险烟依斗值帮汉慢佛肯闻唱沙局伯族低玩资屋击速顾泪洲团圣旁"
    "堂兵"
    "七露园牛哭旅街劳型烈姑陈莫鱼异抱宝权鲁简态级票怪寻杀律胜份汽右洋范床舞秘午登楼贵吸责例追较职属"
    "渐左"
    "录丝牙党继托赶章智冲叶胡吉卖坚喝肉遗救修松临藏担戏善卫药悲敢靠伊村戴词森耳差短祖云规窗散迷油旧"
    "适乡"
    "架恩投弹铁博雷府压超负勒杂醒洗采毫嘴毕九冰既状乱景席珍童顶派素脱农疑练野按犯拍征坏骨余承置臓彩"
    "灯巨"
    "琴免环姆暗换技翻束增忍餐洛塞缺忆判欧层付阵玛批岛项狗休懂武革良恶恋委拥娜妙探呀营退摇弄桌熟诺宣"
    "银势"
    "奖宫忽套康供优课鸟喊降夏困刘罪亡鞋健模败伴守挥鲜财孤枪禁恐伙杰迹妹藸遍盖副坦牌江顺秋萨菜划授归"
    "浪听"
    "凡预奶雄升碃编典袋莱含盛济蒙棋端腿招释介烧误";

inline std::string Post(Random& random, int page, int post) {
    static const std::string characters = kCharacters;
    const size_t count = characters.size() / 3;
    const int user = static_cast<int>(random.Skewed(5000));
    std::string out =
        "<div class=\"l_post j_l_post l_post_bright\" data-field='{\"author\":{\"user_id\":" +
        std::to_string(100000 + user * 37) + ",\"user_name\":\"fan" + std::to_string(user) +
        "\"},\"content\":{\"post_no\":" + std::to_string(post) +
        "}}'>\n<div class=\"d_author\"><ul class=\"p_author\">"
        "<li class=\"icon\"><a href=\"/home/main?un=fan" +
        std::to_string(user) +
        "&ie=utf-8\" target=\"_blank\" class=\"p_author_face\"><img src=\"/portrait/" +
        std::to_string(user * 7919 % 100000) +
        ".jpg\"></a></li><li class=\"d_name\">"
        "<a class=\"p_author_name j_user_card\" href=\"/home/main?un=fan" +
        std::to_string(user) + "\">fan" + std::to_string(user) +
        "</a></li></ul></div>\n<div class=\"d_post_content_main\"><div class=\"d_post_content "
        "j_d_post_content\" id=\"post_content_" +
        std::to_string(page * 1000 + post) + "\">";
    const int length = 20 + static_cast<int>(random.Below(100));
    for (int i = 0; i < length; ++i) {
        out.append(characters, random.VerySkewed(static_cast<std::uint32_t>(count)) * 3, 3);
        if (random.Below(12) == 0) out += "，";
    }
    if (random.Below(4) == 0) {
        out += " 联系我 qq" + std::to_string(10000 + random.Below(900000000)) + " 或 fan" +
               std::to_string(user) + "@example.com";
    }
    out += "</div></div><div class=\"core_reply\"><span class=\"tail-info\">" +
           std::to_string(post) + "楼</span><span class=\"tail-info\">2026-12-" +
           std::to_string(1 + random.Below(16)) + " " + std::to_string(random.Below(24)) + ":" +
           std::to_string(10 + random.Below(50)) +
           "</span><a href=\"#\" class=\"lzl_link_unfold\">回复</a></div></div>\n";
    return out;
}

inline std::string ThreadPage(int page, size_t bytes) {
    Random random(static_cast<std::uint64_t>(page));
    std::string out = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>讨论帖 第" +
                      std::to_string(page) +
                      "页</title><link rel=\"stylesheet\" "
                      "href=\"/static/thread.css\"></head><body><div id=\"j_p_postlist\">\n";
    for (int post = 1; out.size() < bytes; ++post) out += Post(random, page, post);
    return out + "</div></body></html>\n";
}

// Pages 1 to count of a thread, plain and gzipped, with their totals.
struct ThreadPages {
    std::vector<std::string> plain, gzipped;
    size_t plainBytes = 0, gzipBytes = 0;

    ThreadPages(int count, size_t bytes) {
        for (int page = 1; page <= count; ++page) {
            plain.push_back(ThreadPage(page, bytes));
            gzipped.push_back(test::Gzip(plain.back()));
            plainBytes += plain.back().size();
            gzipBytes += gzipped.back().size();
        }
    }
};

// Serves the pages at /t?pn=N on kept connections, each after `render` (answers to concurrent
// requests wait side by side, each on a server thread of its own).
inline void ServeThreadPages(test::LocalHttpServer& server, const ThreadPages& pages,
                             std::chrono::milliseconds render = std::chrono::milliseconds(0)) {
    server.Routes().set_keep_alive_max_count(1000);
    server.Routes().set_tcp_nodelay(true);  // like a real server: no Nagle wait for the body
    // Every kept connection holds a thread: enough for several contenders' connections at once.
    server.Routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Debian's cpp-httplib compresses a text type once more (br when asked) even when the handler
    // set Content-Encoding itself; a type it leaves alone keeps the page's gzip as it is.
    constexpr const char* kType = "application/octet-stream";
    server.Routes().Get(
        "/t", [&pages, render](const httplib::Request& request, httplib::Response& response) {
            std::this_thread::sleep_for(render);
            const size_t page = std::stoul(request.get_param_value("pn")) - 1;
            if (request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
                response.set_header("Content-Encoding", "gzip");
                response.set_content(pages.gzipped.at(page), kType);
            } else {
                response.set_content(pages.plain.at(page), kType);
            }
        });
}

}  // namespace qm::bench
