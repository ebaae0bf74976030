#pragma once

#include <array>
#include <string_view>

namespace mimeon {

// The card's data set: the four constant tables of the identity draw, row 1 first, which the
// interactive program draws from and the generator's card records are made of. Repeated texts
// are rows of their own and are drawn as often as any other row.

struct CityRow {
    std::string_view cityLine;  // city, state and ZIP code
    std::string_view areaCode;  // three digits in parentheses
};

inline constexpr std::array<std::string_view, 100> firstNames{
    // rows 1 to 10
    "Bill", "William", "Bob", "Robert", "Jim", "James", "George", "Sam", "Samuel", "Billy",
    // rows 11 to 20
    "Walter", "Donald", "Michael", "Vance", "Jerry", "Gerald", "Harold", "Larry", "Dick", "Richard",
    // rows 21 to 30
    "Rich", "Chris", "Dave", "Ben", "Kevin", "John", "Cliff", "Wayne", "Leonard", "Elliott",
    // rows 31 to 40
    "Rick", "Stan", "Fred", "Steve", "Dale", "David", "Joe", "Roger", "Tim", "Ron",
    // rows 41 to 50
    "Tony", "Anthony", "Martin", "Herman", "Henry", "Pat", "Patrick", "Gordon", "Rod", "Arthur",
    // rows 51 to 60
    "Doug", "Albert", "Bruce", "Dan", "Jason", "Lou", "Chuck", "Charles", "Kenneth", "Ken",
    // rows 61 to 70
    "Philip", "Eric", "Ralph", "Paul", "Tom", "Thomas", "Ivan", "Craig", "Jack", "Ed",
    // rows 71 to 80
    "Edward", "Benjamin", "Ted", "Carl", "Alex", "Norman", "Earl", "Ty", "Timothy", "Gene",
    // rows 81 to 90
    "Harry", "Kirk", "Kevin", "Gary", "DJ", "JR", "Dennis", "Vic", "Victor", "Clark",
    // rows 91 to 100
    "Neil", "Jake", "Jacob", "Roy", "Harvey", "Dale", "Mel", "Melvin", "Keith", "Paul",
};

inline constexpr std::array<std::string_view, 100> lastNames{
    // rows 1 to 10
    "Harris", "Morgan", "Gates", "Williamson", "Williams", "Clemons", "Dalton", "Smith", "Smith", "Brown",
    // rows 11 to 20
    "Cooper", "Allen", "Michaels", "Cunningham", "Sattler",
    "Seymour", "Taylor", "Tucker", "Walker", "Richards",
    // rows 21 to 30
    "Richardson", "Warren", "Clark", "Erickson", "Duncan", "Fields", "Finnely", "Wayne", "Leonard", "Elliott",
    // rows 31 to 40
    "Franklin", "Gray", "Hancock", "Hopkins", "Jacobs", "Kellogg", "Larson", "McDaniels", "Miller", "Morris",
    // rows 41 to 50
    "Novak", "Oswald", "Petersen", "Herman", "Henry", "Barnes", "Sanders", "Gordon", "Ross", "Steinbach",
    // rows 51 to 60
    "Hall", "Ferguson", "Fraser", "Hoffman", "White", "Browning", "Coleman", "Kramer", "Schaefer", "Hayes",
    // rows 61 to 70
    "Robinson", "Witt", "Fleming", "Hamilton", "Hendrix", "Owen", "Burton", "Robertson", "Smith", "Patterson",
    // rows 71 to 80
    "Philips", "Thomas", "Reynolds", "Quinn", "Rice", "Healy", "Hess", "Landers", "Bauer", "Madison",
    // rows 81 to 90
    "Olson", "Lyons", "Lane", "Lang", "Holmes", "Hackett", "Fry", "Goodman", "Graham", "Durham",
    // rows 91 to 100
    "Collins", "Owens", "Parker", "Reynolds", "Poole", "Powell", "Clinton", "Hill", "Hirsch", "Nielsen",
};

inline constexpr std::array<std::string_view, 50> streets{
    // rows 1 to 10
    "First St.", "Second St.", "Third St.", "Fourth St.", "Fifth St.",
    "Sixth St.", "Seventh St.", "Eighth St.", "Ninth St.", "Oak St.",
    // rows 11 to 20
    "Maple St.", "Larch St.", "Spruce St.", "Pine St.", "Main St.",
    "Peach Ln.", "Ocean Dr.", "Sunnyside Dr.", "Tenth St.", "Elm St.",
    // rows 21 to 30
    "105th St.", "Ridgeway Ln.", "Park Way", "Mountainview Dr.", "Meyers St.",
    "Central Ave.", "First Ave.", "Second Ave.", "Third Ave.", "Fourth Ave.",
    // rows 31 to 40
    "Fifth Ave.", "Sixth Ave.", "Seventh Ave.", "Eighth Ave.", "Ninth Ave.",
    "Tenth Ave.", "Earl Ave.", "Sunrise Rd.", "Sunset Blvd.", "Willow Rd.",
    // rows 41 to 50
    "Lincoln Rd.", "Lincoln St.", "Park Terr.", "Pleasant View Dr.", "Lake Dr.",
    "West 5th St.", "West 1st St.", "East 1st St.", "North 6th St.", "South 52nd St.",
};

inline constexpr std::array<CityRow, 49> cities{{
    {"Seattle, WA 98109", "(206)"},  // 1
    {"Missoula, MT 59807", "(406)"},  // 2
    {"Bellingham, WA 98225", "(206)"},  // 3
    {"Tucson, AZ 85741", "(520)"},  // 4
    {"Marysville, CA 95901", "(916)"},  // 5
    {"Arcadia, CA 91007", "(818)"},  // 6
    {"Wichita, KS 67208", "(316)"},  // 7
    {"Buckingham, WV 26201", "(304)"},  // 8
    {"Lakewood, CO 80227", "(303)"},  // 9
    {"Mililani, HI 96789", "(808)"},  // 10
    {"Beaverton, OR 97005", "(503)"},  // 11
    {"Sun City West, AZ 85375", "(602)"},  // 12
    {"Heber, UT 84032", "(801)"},  // 13
    {"Captain Cook, HI 96704", "(808)"},  // 14
    {"Redmond, WA 98052", "(206)"},  // 15
    {"Camarillo, CA 93010", "(805)"},  // 16
    {"Kewaskum, WI 53040", "(414)"},  // 17
    {"Clinton, IA 52736", "(319)"},  // 18
    {"St. Cloud, MN 56372", "(612)"},  // 19
    {"Van Nuys, CA 91401", "(818)"},  // 20
    {"Portland, OR 97206", "(503)"},  // 21
    {"Albany, NY 12206", "(518)"},  // 22
    {"Moscow, ID 83843", "(208)"},  // 23
    {"San Francisco, CA 94107", "(415)"},  // 24
    {"San Diego, CA 92121", "(619)"},  // 25
    {"New York, NY 10001", "(212)"},  // 26
    {"Chicago, IL 60614", "(773)"},  // 27
    {"New Orleans, LA 70175", "(504)"},  // 28
    {"Detroit, MI 48312", "(313)"},  // 29
    {"Atlanta, GA 30309", "(404)"},  // 30
    {"Pheonix, AZ 85032", "(602)"},  // 31
    {"Oklahoma City, OK 73115", "(405)"},  // 32
    {"Little Rock, AR 72212", "(501)"},  // 33
    {"Bloomington, IN 47408", "(812)"},  // 34
    {"Ackron, OH 44240", "(216)"},  // 35
    {"Charlotte, NC 28210", "(704)"},  // 36
    {"Des Moines, IA 50310", "(515)"},  // 37
    {"Portland, ME 04101", "(207)"},  // 38
    {"Nashville, TN 37214", "(615)"},  // 39
    {"Boston, MA 01581", "(617)"},  // 40
    {"Santa Clara, CA 95056", "(408)"},  // 41
    {"Miami, FL 33174", "(305)"},  // 42
    {"New Gloucester, ME 04260", "(207)"},  // 43
    {"Las Vegas, NV 89108", "(702)"},  // 44
    {"Irving, TX 75039", "(972)"},  // 45
    {"Bowling Green, KY 42104", "(502)"},  // 46
    {"Imperial, PA 15126", "(412)"},  // 47
    {"Kansas City, MO 64150", "(816)"},  // 48
    {"Stowe, VT 05672", "(802)"},  // 49
}};

}  // namespace mimeon
