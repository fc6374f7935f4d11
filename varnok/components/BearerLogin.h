#pragma once

#include <string>
#include <string_view>

namespace Varnok::Components {

// The SASL mechanisms that carry an OAuth 2.0 access token: OAUTHBEARER (RFC 7628) and the older XOAUTH2.
enum class BearerMechanism { None, OAuthBearer, XOAuth2 };

// OAUTHBEARER where the server offers it, else XOAUTH2, else none.
BearerMechanism PickBearerMechanism(bool offersOAuthBearer, bool offersXOAuth2);
const char* MechanismName(BearerMechanism mechanism);
// The client's first response, base64: the user and "auth=Bearer <token>".
std::string BearerResponse(BearerMechanism mechanism, std::string_view user, std::string_view token);
// What answers the server's error challenge, base64: XOAUTH2 an empty line, OAUTHBEARER a single ^A.
std::string BearerErrorAnswer(BearerMechanism mechanism);

// The German text of a refused token: the server's error (the base64 JSON of its challenge decoded to its
// status and scope, bounded), its final reply, and what the host does next.
std::string RefusedTokenText(std::string_view server, std::string_view challenge,
                             std::string_view finalReply);
// The German text for a server that takes no token at all.
std::string NoBearerMechanismText(std::string_view server);

std::string Base64Decode(std::string_view text);

}  // namespace Varnok::Components
