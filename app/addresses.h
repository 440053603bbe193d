// The two web pages the program opens in the default browser, kept in one place.
#pragma once

namespace qm {

// Opened at every start; the query carries the referral key.
inline constexpr char StartPageAddress[] = "https://www.example.com/start?ref=quillmarsh";
// Opened by 按钮3: the invitation to subscribe to news of further programs.
inline constexpr char SubscriptionPageAddress[] = "https://www.example.org/subscribe";

}  // namespace qm
